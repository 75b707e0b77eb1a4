/*
 * Derives the companions' paths from the program's folder alone, letting the presence of one
 * shared folder choose between the installed and the build-tree layout; the companions themselves
 * are not checked for existence.
 */
#include "platform/AppLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

AppLayout AppLayout::of(const QString& programFolder)
{
    AppLayout layout;
    if (programFolder.isEmpty())
        return layout;
    const QDir program(programFolder);
    // From /usr/bin this gives /usr/share/tamsel. cleanPath resolves the ".." in the text only, so
    // symbolic links are not followed.
    const QString shared = QDir::cleanPath(program.filePath(QStringLiteral("../share/tamsel")));
    layout.installed = QFileInfo(shared).isDir();
    if (layout.installed) {
        layout.chromeHost = QDir::cleanPath(program.filePath(QStringLiteral("../lib/tamsel/TamselChromeHost")));
        layout.dataFolder = shared;
    } else {
        layout.chromeHost = QDir::cleanPath(program.filePath(QStringLiteral("TamselChromeHost")));
        layout.dataFolder = QDir::cleanPath(programFolder);
    }
    // Must come after the branch, since it builds on the data folder chosen there.
    layout.chromeExtension = layout.dataFolder + QStringLiteral("/ChromeExtension");
    // Both layouts keep them in lib/tamsel/modules beside the program's folder
    // (the build tree's tests and benches find them from their folders too).
    layout.modulesFolder = QDir::cleanPath(program.filePath(QStringLiteral("../lib/tamsel/modules")));
    layout.gitRunner = QDir::cleanPath(program.filePath(QStringLiteral("../lib/tamsel/TamselGitRunner")));
    layout.serverKeeper = QDir::cleanPath(program.filePath(QStringLiteral("../lib/tamsel/TamselServerKeeper")));
    return layout;
}

// applicationDirPath needs the application object, so without one the default, empty layout is
// returned.
AppLayout AppLayout::current()
{
    if (!QCoreApplication::instance())
        return {};
    return of(QCoreApplication::applicationDirPath());
}
