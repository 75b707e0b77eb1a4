/*
 * Replaces files so that a reader sees the old content or the new, not a half-written mix. The
 * data goes to a temporary file in the target's own folder, gets its permissions, is flushed if
 * asked, and then takes the target's name in one rename. A guard object removes the temporary file
 * on any exit before that. A second way in swaps the two files instead and lets the caller inspect
 * the displaced one, swapping back if it objects.
 */
#include "base/AtomicFile.h"

#include "base/FileError.h"
#include "base/OwnFile.h"
#include "base/RawName.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace atomicfile {

namespace {

// 8 MiB: how much may pile up before the disk is told to start writing.
constexpr qsizetype kWritebackStep = qsizetype(8) << 20;

QByteArray native(const QString& path)
{
    return rawname::encoded(path);
}

// The template of the temporary file beside the target in folder: the
// target's name dotted and marked, its end cut (between characters) where a
// long name would make the temporary's longer than a name may be.
QByteArray temporaryTemplate(const QByteArray& folder, const QString& fileName)
{
    static constexpr char kMark[] = ".tmp-XXXXXX";
    constexpr qsizetype kNameMax = 255;
    QByteArray name = native(fileName);
    // The dot takes 1 byte and the mark 11, which leaves 243 for the name.
    qsizetype room = kNameMax - 1 - qsizetype(sizeof(kMark) - 1);
    // The byte at room is the first one dropped. If a three-byte character fills bytes 242 to 244,
    // byte 243 is a continuation byte, so the cut moves back to 242 and the whole character goes.
    if (name.size() > room) {
        // Back to the start of a character, so the cut name stays valid UTF-8.
        while (room > 0 && (uchar(name.at(room)) & 0xC0) == 0x80)
            --room;
        name.truncate(room);
    }
    return folder + "/." + name + kMark;
}

int renameat2Call(const char* from, const char* to, unsigned flags)
{
#ifdef SYS_renameat2
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
#else
    // Same answer as a kernel without the call, so callers handle both cases alike.
    errno = ENOSYS;
    return -1;
#endif
}

mode_t defaultMode()
{
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void syncFolderOf(const QByteArray& folder)
{
    // Failures are ignored here, since the rename has already taken effect.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes the temporary file when the save does not reach its rename.
struct TemporaryFile {
    QByteArray path;
    int fd = -1;
    // Set once the path must no longer be unlinked.
    bool keep = false;
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!keep && !path.isEmpty())
            ::unlink(path.constData());
    }
};

}  // namespace

void renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (renameat2Call(source.constData(), target.constData(), RENAME_NOREPLACE) == 0)
        return;
    // Saved at once, as later calls may overwrite errno. Just the two codes that mean the flag
    // isn't supported lead to the fallback; an existing target is reported as it is.
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        throw FileError(QStringLiteral("rename"), to, error);
    // No RENAME_NOREPLACE here: link() refuses an existing target, then drop the old name.
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0)
        throw FileError(QStringLiteral("rename"), from, errno);
    // Directories can't be hard-linked, so for anything but a regular file the first error stands.
    if (!S_ISREG(info.st_mode))
        throw FileError(QStringLiteral("rename"), to, error);
    if (::link(source.constData(), target.constData()) != 0)
        throw FileError(QStringLiteral("rename"), to, errno);
    ::unlink(source.constData());
}

void write(const QString& path, const QByteArray& data, const Options& options)
{
    write(path, [&](const Sink& sink) { sink(data); }, options);
}

void write(const QString& path, const std::function<void(const Sink&)>& produce, const Options& options)
{
    std::optional<QString> through;
    // Without a save target from ownfile the write is refused before anything is created.
    if (options.ownFile && !(through = ownfile::saveTarget(path)))
        throw FileError(QStringLiteral("write"), path, EINVAL);
    // The temporary file must share the target's folder, because rename can't cross file systems.
    const QFileInfo info(through.value_or(path));
    const QByteArray target = native(info.absoluteFilePath());
    const QByteArray folder = native(info.absolutePath());

    // An existing file's permissions win over options.mode, which in turn wins over the default.
    mode_t mode = options.mode.value_or(defaultMode());
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) {
        // An early refusal that saves producing the data. A target that appears later is caught by
        // renameNoReplace below.
        if (options.noReplace)
            throw FileError(QStringLiteral("create"), path, EEXIST);
        mode = existing.st_mode & 07777;
    }

    TemporaryFile temporary;
    if (options.temporaryName) {
        temporary.path = folder + "/" + native(*options.temporaryName);
        // O_EXCL refuses a file already at the given name. The file is open to its owner alone
        // until its final mode is set.
        temporary.fd = ::open(temporary.path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } else {
        temporary.path = temporaryTemplate(folder, info.fileName());
        // mkostemp replaces the Xs in the path buffer, so temporary.path then holds the real name.
        temporary.fd = ::mkostemp(temporary.path.data(), O_CLOEXEC);
    }
    if (temporary.fd < 0) {
        // Kept in a local, since clearing the path could change errno.
        const int error = errno;
        temporary.path.clear();  // nothing was created
        throw FileError(QStringLiteral("create"), path, error);
    }

    const int fd = temporary.fd;
    qsizetype written = 0;
    qsizetype started = 0;  // bytes the disk was told to start writing
    // The sink may be called many times. An exception from it or from produce leaves through this
    // function, and the guard removes the temporary file.
    produce([&](QByteArrayView data) {
        // Bytes given in pieces: the disk starts on those written while the
        // rest is produced, so the flush at the end waits for less.
        if (options.syncData && written - started >= kWritebackStep) {
            ::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
            started = written;
        }
        written += data.size();
        const char* bytes = data.data();
        qsizetype left = data.size();
        while (left > 0) {
            // A write may take fewer bytes than offered, so the loop goes on from where it
            // stopped. This written is the result of one call and hides the running total outside.
            const ssize_t written = ::write(fd, bytes, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw FileError(QStringLiteral("write"), path, errno);
            }
            bytes += written;
            left -= written;
        }
    });
    // fchmod isn't narrowed by the process mask, so the file gets exactly this mode.
    if (::fchmod(temporary.fd, mode) != 0)
        throw FileError(QStringLiteral("chmod"), path, errno);
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    if (options.syncData && ::fsync(temporary.fd) != 0)
        throw FileError(QStringLiteral("fsync"), path, errno);
    // The descriptor is taken out of the guard first, so it isn't closed a second time even if
    // this close fails.
    if (::close(std::exchange(temporary.fd, -1)) != 0)
        throw FileError(QStringLiteral("close"), path, errno);

    if (options.noReplace) {
        renameNoReplace(rawname::decoded(temporary.path), rawname::decoded(target));
    } else if (::rename(temporary.path.constData(), target.constData()) != 0) {
        throw FileError(QStringLiteral("rename"), path, errno);
    }
    // The temporary name is gone after the rename, so the guard must not unlink whatever might
    // appear there.
    temporary.keep = true;
    if (options.syncFolder)
        syncFolderOf(folder);
}

void exchange(const QString& path, const QByteArray& data, const std::function<void(int displaced)>& check)
{
    const QFileInfo info(path);
    const QByteArray target = native(info.absoluteFilePath());
    const QByteArray folder = native(info.absolutePath());
    struct stat existing {};
    // The target must already exist, since a swap needs two files. Its permissions are copied to
    // the new one.
    if (::lstat(target.constData(), &existing) != 0)
        throw FileError(QStringLiteral("stat"), path, errno);

    TemporaryFile temporary;
    temporary.path = temporaryTemplate(folder, info.fileName());
    temporary.fd = ::mkostemp(temporary.path.data(), O_CLOEXEC);
    if (temporary.fd < 0) {
        const int error = errno;
        temporary.path.clear();
        throw FileError(QStringLiteral("create"), path, error);
    }
    const char* bytes = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(temporary.fd, bytes, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(QStringLiteral("write"), path, errno);
        }
        bytes += written;
        left -= written;
    }
    if (::fchmod(temporary.fd, existing.st_mode & 07777) != 0)
        throw FileError(QStringLiteral("chmod"), path, errno);
    if (::fsync(temporary.fd) != 0)
        throw FileError(QStringLiteral("fsync"), path, errno);
    if (::close(std::exchange(temporary.fd, -1)) != 0)
        throw FileError(QStringLiteral("close"), path, errno);

    // There is no fallback: where swapping isn't supported, this throws, the target stays
    // untouched and the temporary file is removed.
    if (renameat2Call(temporary.path.constData(), target.constData(), RENAME_EXCHANGE) != 0)
        throw FileError(QStringLiteral("rename"), path, errno);
    // From here the temporary name holds the file that was swapped out.
    const int displaced = ::open(temporary.path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    try {
        // The descriptor is negative if the displaced entry couldn't be opened, for example a
        // symbolic link, so check has to handle that. O_NONBLOCK keeps a named pipe from stalling
        // the open.
        check(displaced);
    } catch (...) {
        if (displaced >= 0)
            ::close(displaced);
        // After a successful swap back, the temporary name holds the new data again and the guard
        // deletes it.
        if (renameat2Call(temporary.path.constData(), target.constData(), RENAME_EXCHANGE) != 0)
            temporary.keep = true;  // the swapped-out file stays under the temporary name rather than be lost
        throw;
    }
    // With keep still false, the guard unlinks the displaced file on return.
    if (displaced >= 0)
        ::close(displaced);
    syncFolderOf(folder);
}

void syncFolderOf(const QString& file)
{
    // Passes the folder as bytes, which selects the overload that does the flush.
    syncFolderOf(native(QFileInfo(file).absolutePath()));
}

}  // namespace atomicfile
