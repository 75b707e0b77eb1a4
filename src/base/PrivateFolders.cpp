/*
 * Creates a folder chain from the root down, so "/a/b" makes "/a" and then "/a/b". The path is
 * rebuilt from a leading slash, so folder has to be absolute.
 */
#include "base/PrivateFolders.h"

#include "base/FileError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace privatefolders {

void make(const QString& folder)
{
    const QStringList parts = QDir::cleanPath(folder).split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0) {
            ::chmod(native.constData(), 0700);  // past the umask
            continue;
        }
        // Saved before stat can overwrite it.
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        // EEXIST here means something other than a folder holds the name, hence ENOTDIR.
        throw FileError(QStringLiteral("mkdir"), current, error == EEXIST ? ENOTDIR : error);
    }
}

}  // namespace privatefolders
