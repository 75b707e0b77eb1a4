/*
 * Finds resource files by name in a replaceable list of folders, which starts with the built-in
 * one.
 */
#include "library/LibraryResources.h"

#include <QFileInfo>

// Kept outside the namespaces because Q_INIT_RESOURCE cannot be used inside one.
static void initLibraryResources()
{
    Q_INIT_RESOURCE(LibraryResources);
}

namespace libraryresources {

namespace {

QStringList& searched()
{
    static QStringList folders = [] {
        initLibraryResources();
        return QStringList{QStringLiteral(":/library")};
    }();
    return folders;
}

}  // namespace

QStringList folders()
{
    return searched();
}

void setFolders(QStringList folders)
{
    // Replaces the whole list, including the built-in folder; with an empty list url() finds
    // nothing.
    searched() = std::move(folders);
}

std::optional<QString> url(const QString& name, const QString& ext)
{
    for (const QString& folder : searched()) {
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + ext;
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

}  // namespace libraryresources
