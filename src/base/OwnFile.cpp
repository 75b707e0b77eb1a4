/*
 * Loads small regular files into memory and decides where a refused or saved file may go. read()
 * gets its descriptor from open(), which checks the kind of file before and after opening; both
 * report through one Read record, which problem() turns into a sentence for the user. keepAside()
 * and saveTarget() use lstat, so they judge the path itself before anything a link leads to.
 */
#include "base/OwnFile.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/RawName.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ownfile {

namespace {

// A directory is not in this set, so problem() gives it the shorter wording.
bool special(mode_t mode)
{
    return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

}  // namespace

// On success the outcome stays as the caller passed it and the descriptor is the caller's to
// close; read() sets loaded only once it has reached the end of the file.
int open(const QString& path, Read& read)
{
    const QByteArray native = rawname::encoded(path);
    struct stat info {};
    // Looked at first, so a device is never opened (an open may act on one).
    if (::stat(native.constData(), &info) != 0) {
        read.error = errno;
        read.outcome = read.error == ENOENT ? Read::Outcome::missing : Read::Outcome::failed;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        read.outcome = Read::Outcome::notRegular;
        read.special = special(info.st_mode);
        return -1;
    }
    // Without O_NONBLOCK, opening a FIFO that took the name since the stat would wait for a
    // writer; O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        read.error = errno;
        read.outcome = read.error == ENOENT ? Read::Outcome::missing : Read::Outcome::failed;
        return -1;
    }
    // What was opened is what counts: the name may have been replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        read.outcome = Read::Outcome::notRegular;
        read.special = special(info.st_mode);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Read read(const QString& path, qsizetype bound)
{
    Read result;
    const int fd = open(path, result);
    if (fd < 0)
        return result;
    struct stat info {};
    // A file already over the bound is refused before any buffer is allocated.
    if (::fstat(fd, &info) == 0 && qint64(info.st_size) > qint64(bound)) {
        ::close(fd);
        result.outcome = Read::Outcome::tooLarge;
        return result;
    }
    // One byte more than the bound tells a file that grew past it.
    QByteArray bytes(qsizetype(std::min<qint64>(qint64(info.st_size), qint64(bound))) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (true) {
        // A full buffer means the file outgrew its fstat size. With bound 100 and a size of 10 the
        // buffer holds 11 bytes and grows to 22, 44, 88 and then 101; filling all 101 proves the
        // file too large. A file that stays at 10 leaves one byte free, so the next read returns 0
        // and ends the loop without growing.
        if (filled == bytes.size()) {
            if (bytes.size() > bound) {
                ::close(fd);
                result.outcome = Read::Outcome::tooLarge;
                return result;
            }
            bytes.resize(std::min<qsizetype>(bound + 1, bytes.size() * 2));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = errno;
            result.outcome = Read::Outcome::failed;
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        filled += n;
    }
    ::close(fd);
    // Cuts off the uninitialized tail, which must not reach the caller.
    bytes.resize(filled);
    result.bytes = std::move(bytes);
    result.outcome = Read::Outcome::loaded;
    return result;
}

// Empty for missing and loaded, the two outcomes refused() leaves out. The error number is used
// for failed alone.
QString problem(const QString& label, const QString& path, const Read& read)
{
    const QString named = label + QStringLiteral("「") + path + QStringLiteral("」");
    switch (read.outcome) {
    case Read::Outcome::notRegular:
        return named + (read.special ? QStringLiteral("不是普通文件（是设备、管道或套接字），未读取，也不会写入。")
                                     : QStringLiteral("不是普通文件，未读取，也不会写入。"));
    case Read::Outcome::tooLarge:
        return named + QStringLiteral("过大，未读取。");
    case Read::Outcome::failed:
        return named + QStringLiteral("无法读取（") + QString::fromLocal8Bit(std::strerror(read.error))
               + QStringLiteral("），本次的更改不会写入。");
    case Read::Outcome::missing:
    case Read::Outcome::loaded:
        break;
    }
    return {};
}

std::optional<QString> keepAside(const QString& path, const QDateTime& now)
{
    struct stat info {};
    if (::lstat(rawname::encoded(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const QString base = path + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt < 1000; ++attempt) {
        // The first try has no suffix, the second ends in "-2" and the last in "-999".
        const QString candidate = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
        try {
            atomicfile::renameNoReplace(path, candidate);
            return candidate;
        } catch (const FileError& error) {
            // A taken name moves on to the next suffix; another error would meet each candidate
            // alike, so the file stays where it is.
            if (error.code() != EEXIST)
                return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> saveTarget(const QString& path)
{
    const QByteArray native = rawname::encoded(path);
    struct stat info {};
    // Nothing at path is a valid target, since the save creates it; other errors, such as a folder
    // that may not be searched, refuse the save.
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT ? std::optional<QString>(path) : std::nullopt;
    if (S_ISREG(info.st_mode))
        return path;
    if (!S_ISLNK(info.st_mode))
        return std::nullopt;
    // A link (as a dotfiles setup makes) is written through, to a regular file only.
    char resolved[PATH_MAX];
    // A dangling link fails in realpath and is refused, so no file is created at its far end. The
    // result is the resolved path, so a caller that replaces the file there leaves the link in
    // place.
    if (!::realpath(native.constData(), resolved) || ::stat(resolved, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return rawname::decoded(resolved);
}

}  // namespace ownfile
