/*
 * Moves an item into a trash folder on its own file system and back, by rename alone. moveToTrash
 * takes the item's device number, lets trashFor pick or create a trash for that device, has
 * reserve claim a free name by writing the .trashinfo, and then renames the item into files/. The
 * record therefore exists before the item arrives, and is dropped again when the rename fails.
 * putBack goes the other way round: rename first, record last.
 */
#include "platform/Trash.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/RawName.h"
#include "platform/AppPaths.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trash {

namespace {

QByteArray native(const QString& path)
{
    return rawname::encoded(path);
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// A folder of ours: created 0700 when missing; must be a real folder, not a link.
bool ensureOwnFolder(const QString& path)
{
    const QByteArray name = native(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // An existing entry passes mkdir with EEXIST, so lstat decides: a link, a plain file or
    // another user's folder is refused.
    struct stat info {};
    return ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

struct TrashFolder {
    QString root;      // holds files/ and info/
    QString topDir;    // Path= is relative to it; empty for the home trash (absolute paths)
};

bool prepare(const TrashFolder& trash)
{
    // The root comes first because mkdir makes a single level; the chain stops at the first folder
    // that fails.
    return ensureOwnFolder(trash.root) && ensureOwnFolder(trash.root + QStringLiteral("/files"))
           && ensureOwnFolder(trash.root + QStringLiteral("/info"));
}

// The top directory of the mount that holds the item: the highest folder
// above it on the same device.
QString topDirOf(const QString& path, dev_t device)
{
    QString current = parentOf(path);
    // For /media/usb/a/b.txt with /media on another device, the climb goes from /media/usb/a to
    // /media/usb and stops there; a parent that cannot be read ends it too.
    while (current != u"/") {
        const QString up = parentOf(current);
        struct stat info {};
        if (::stat(native(up).constData(), &info) != 0 || info.st_dev != device)
            break;
        current = up;
    }
    return current;
}

TrashFolder trashFor(const QString& path, dev_t device)
{
    const QString dataHome = apppaths::dataHome();
    apppaths::ensureFolder(dataHome);
    struct stat home {};
    // A rename cannot cross file systems, so the home trash serves only items whose device equals
    // that of the data folder.
    if (::stat(native(dataHome).constData(), &home) == 0 && home.st_dev == device) {
        TrashFolder trash{dataHome + QStringLiteral("/Trash"), {}};
        if (!prepare(trash))
            throw FileError(QStringLiteral("trash"), trash.root, errno ? errno : EACCES);
        return trash;
    }
    const QString topDir = topDirOf(path, device);
    const QString uid = QString::number(::getuid());
    const QString base = topDir == u"/" ? QString() : topDir;
    // An administrator's shared .Trash: a real folder with the sticky bit.
    struct stat shared {};
    if (::lstat(native(base + QStringLiteral("/.Trash")).constData(), &shared) == 0 && S_ISDIR(shared.st_mode)
        && (shared.st_mode & S_ISVTX)) {
        TrashFolder trash{base + QStringLiteral("/.Trash/") + uid, topDir};
        // An unusable shared folder is no error: the user's own .Trash-uid beside it is tried
        // next.
        if (prepare(trash))
            return trash;
    }
    TrashFolder trash{base + QStringLiteral("/.Trash-") + uid, topDir};
    if (!prepare(trash))
        throw FileError(QStringLiteral("trash"), path, EXDEV);
    return trash;
}

// The Path value: relative to the top directory in a mount's trash, otherwise absolute, also when
// the top directory is /. With topDir /media/usb, /media/usb/a/b c.txt is recorded as a/b%20c.txt;
// slashes stay unescaped.
QByteArray infoPath(const QString& path, const TrashFolder& trash)
{
    QString recorded = path;
    if (!trash.topDir.isEmpty() && trash.topDir != u"/" && path.startsWith(trash.topDir + QLatin1Char('/')))
        recorded = path.mid(trash.topDir.size() + 1);
    return native(recorded).toPercentEncoding("/");
}

// Reserves a name: its .trashinfo is created exclusively, and no item of that
// name may be in files/ already.
QString reserve(const QString& name, const QByteArray& info, const TrashFolder& trash, QString* infoFile)
{
    // Tries name, then name.2, name.3 and so on up to name.9999. O_EXCL lets a single caller win
    // each record, even between processes; any failure but EEXIST ends the search.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString candidate = attempt == 1 ? name : name + QLatin1Char('.') + QString::number(attempt);
        const QString file = trash.root + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        const int fd = ::open(native(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw FileError(QStringLiteral("trash"), file, errno);
        }
        struct stat existing {};
        // An item without a record may occupy the name; the record just made is withdrawn, so that
        // it cannot describe that other item.
        if (::lstat(native(trash.root + QStringLiteral("/files/") + candidate).constData(), &existing) == 0) {
            ::close(fd);
            ::unlink(native(file).constData());
            continue;
        }
        const char* bytes = info.constData();
        qsizetype left = info.size();
        while (left > 0) {
            const ssize_t written = ::write(fd, bytes, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0) {
                const int error = errno;
                ::close(fd);
                ::unlink(native(file).constData());
                throw FileError(QStringLiteral("trash"), file, error);
            }
            bytes += written;
            left -= written;
        }
        ::fsync(fd);
        ::close(fd);
        *infoFile = file;
        return candidate;
    }
    throw FileError(QStringLiteral("trash"), name, EEXIST);
}

}  // namespace

QString moveToTrash(const QString& path)
{
    struct stat item {};
    // lstat, so a link gives its own device and a dangling one can still be trashed.
    if (::lstat(native(path).constData(), &item) != 0)
        throw FileError(QStringLiteral("trash"), path, errno);
    const TrashFolder trash = trashFor(path, item.st_dev);

    const QByteArray info = "[Trash Info]\nPath=" + infoPath(path, trash) + "\nDeletionDate="
                            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
    QString infoFile;
    const QString name = reserve(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), info, trash, &infoFile);
    const QString location = trash.root + QStringLiteral("/files/") + name;
    try {
        atomicfile::renameNoReplace(path, location);
    } catch (...) {
        ::unlink(native(infoFile).constData());
        throw;
    }
    return location;
}

void putBack(const QString& trashed, const QString& original)
{
    atomicfile::renameNoReplace(trashed, original);
    // The record's name follows from the item's, past the 7 characters of /files/:
    // Trash/files/a.txt.2 leads to Trash/info/a.txt.2.trashinfo.
    const qsizetype files = trashed.lastIndexOf(QStringLiteral("/files/"));
    if (files < 0)
        return;
    const QString info = trashed.left(files) + QStringLiteral("/info/") + trashed.mid(files + 7)
                         + QStringLiteral(".trashinfo");
    ::unlink(native(info).constData());
}

}  // namespace trash
