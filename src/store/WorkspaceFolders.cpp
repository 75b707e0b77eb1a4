/*
 * Derives the store's file locations from the app and documents folders, or from an overriding
 * history file, without creating anything on disk.
 */
#include "store/WorkspaceFolders.h"

#include <QDir>
#include <QFileInfo>

WorkspaceFolders WorkspaceFolders::resolve(const QString& appFolder, const QString& documentsFolder,
                                           const std::optional<QString>& historyOverride,
                                           const std::optional<QString>& smokeProjects)
{
    WorkspaceFolders folders;
    folders.appFolder = QDir::cleanPath(appFolder);
    // An override of /tmp/t/h.json yields /tmp/t/automation.json, /tmp/t/Tamsel and
    // /tmp/t/chat-images, so a test store stays in its own folder.
    if (historyOverride) {
        folders.historyFile = QDir::cleanPath(QFileInfo(*historyOverride).absoluteFilePath());
        const QString beside = QFileInfo(folders.historyFile).absolutePath();
        folders.automationFile = beside + QStringLiteral("/automation.json");
        folders.managedProjectsRoot = beside + QStringLiteral("/Tamsel");
    } else {
        folders.historyFile = folders.appFolder + QStringLiteral("/workspace.json");
        folders.managedProjectsRoot = QDir::cleanPath(documentsFolder) + QStringLiteral("/Tamsel");
    }
    // Comes after both branches so that it replaces either projects root; the other paths stay as
    // they are.
    if (smokeProjects)
        folders.managedProjectsRoot = QDir::cleanPath(*smokeProjects);
    folders.chatImagesFolder = QFileInfo(folders.historyFile).absolutePath() + QStringLiteral("/chat-images");
    return folders;
}
