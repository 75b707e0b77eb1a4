/*
 * Gives the file tests plain ways to set up files and links and to look at what is on disk
 * afterwards. Checks that must see a link itself use lstat, so a dangling link still counts as
 * existing. Paths handed to POSIX calls go through QFile::encodeName first, because those calls
 * take bytes and not a QString.
 */
#include "FileTestSupport.h"

#include "base/Errors.h"
#include "base/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace filetest {

// A file that cannot be opened reads as "<missing>", which a test can tell from an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
// gives 0644.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

bool isLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

void makeLink(const QString& target, const QString& link)
{
    ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData());
}

// Only a FileError writes to code; on every other outcome the caller's value stays, so set it
// beforehand.
QString messageOf(const std::function<void()>& fn, int* code)
{
    try {
        fn();
    } catch (const UserFacingError& error) {
        return error.message();
    } catch (const FileError& error) {
        if (code)
            *code = error.code();
        return QStringLiteral("FileError ") + QString::number(error.code());
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

// Two folders with different st_dev are on different file systems, where rename fails with EXDEV.
// Callers must handle the empty result.
QString otherDeviceFolder()
{
    struct stat temp {};
    struct stat shm {};
    if (::stat(QFile::encodeName(QDir::tempPath()).constData(), &temp) != 0 || ::stat("/dev/shm", &shm) != 0)
        return {};
    if (temp.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        return {};
    return QStringLiteral("/dev/shm");
}

}  // namespace filetest
