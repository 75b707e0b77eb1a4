/*
 * Walks a folder tree from the top down, giving each folder's owner full access before its entries
 * are read.
 */
#include "support/WritableTemporaryDir.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace testsupport {

namespace {

void openFolder(const QByteArray& path)
{
    // lstat reports a link as a link, so it fails the folder check and neither its target's mode
    // nor its contents are touched.
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return;
    // Opened before it is read: a folder closed to reading is walked too.
    if ((status.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(path.constData(), (status.st_mode & 07777) | S_IRWXU);
    DIR* folder = ::opendir(path.constData());
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            openFolder(path + '/' + name);
    }
    ::closedir(folder);
}

}  // namespace

void restoreWritePermission(const QString& path)
{
    openFolder(QFile::encodeName(path));
}

}  // namespace testsupport
