/*
 * Copies or moves one item on a pool thread while the calling coroutine waits. A move first tries
 * a plain rename; a copy, or a move between file systems, builds the whole item in a private
 * staging folder beside the destination and then renames it into place. The tree is walked through
 * open folder descriptors, with the path texts carried along for error messages. Cancellation and
 * the worker's exception pass through one shared state, and the staging folder cleans up after
 * itself when its scope ends.
 */
#include "files/LocalFileTransfer.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/RawName.h"
#include "files/LocalTextFile.h"

#include <QCoroFuture>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalFiles {

namespace {

// Guards stagedHook, which is set on one thread and read on the worker.
QMutex hookMutex;
std::function<void()> stagedHook;

void runStagedHook()
{
    std::function<void()> hook;
    {
        QMutexLocker locker(&hookMutex);
        // The hook is copied under the lock and run after it is released, so a hook that sets
        // another hook does not deadlock.
        hook = stagedHook;
    }
    if (hook)
        hook();
}

// Owns one descriptor. Copying is deleted because two owners would close the same number twice; -1
// from a failed open is held without being closed.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// Copies length bytes of from at offset to the same offset of to; fewer when from ends sooner.
void copyRange(int from, int to, off_t offset, off_t length, const QString& path)
{
    // copy_file_range moves both offsets itself, so after a short copy, or when the fallback below
    // takes over, work goes on at the first byte not yet copied.
    off_t in = offset;
    off_t out = offset;
    const off_t end = offset + length;
    while (in < end) {
        const ssize_t copied = ::copy_file_range(from, &in, to, &out, size_t(std::min<off_t>(end - in, 1 << 30)), 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return;
        if (errno == EINTR)
            continue;
        // These codes mean that this call cannot serve this pair of files, so plain reads and
        // writes take over; other codes are real failures.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            throw FileError(QStringLiteral("copy"), path, errno);
        break;
    }
    char buffer[1 << 16];
    while (in < end) {
        const ssize_t got = ::pread(from, buffer, size_t(std::min<off_t>(end - in, off_t(sizeof buffer))), in);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(QStringLiteral("read"), path, errno);
        }
        if (got == 0)
            return;
        // pwrite may take only part of the buffer, so the inner loop goes on until the whole chunk
        // is written.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(to, buffer + done, size_t(got - done), out);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                throw FileError(QStringLiteral("write"), path, errno);
            }
            done += put;
            out += put;
        }
        in += got;
    }
}

// Copies the size bytes from had when opened, its holes left holes: a sparse
// file takes no more room in its copy than it does itself.
void copyFileData(int from, int to, off_t size, const QString& path)
{
    // Goes from data run to data run. In a file of 1 MiB with data only in its first 4096 bytes,
    // the first round copies 0 to 4096, the second finds ENXIO and stops, and ftruncate supplies
    // the rest as a hole.
    for (off_t at = 0; at < size;) {
        off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;  // a hole to the end
        // Must come before data is replaced below: a negative data here means the file system
        // cannot report holes, and the rest is copied as one run.
        off_t hole = data < 0 ? size : ::lseek(from, data, SEEK_HOLE);
        if (data < 0)
            data = at;  // no holes known here: all of it
        // Bytes added to the source after it was opened are left out.
        if (hole < 0 || hole > size)
            hole = size;
        if (data >= size)
            break;
        copyRange(from, to, data, hole - data, path);
        at = hole;
    }
    // Gives the copy its full length when the file ends in a hole, which no write has reached.
    if (::ftruncate(to, size) != 0)
        throw FileError(QStringLiteral("copy"), path, errno);
}

// Copies the entry name of fromDir to the new entry name of toDir, a folder
// with everything in it, links as links; modes and times are kept.
void copyEntry(int fromDir, const QByteArray& fromName, int toDir, const QByteArray& toName, const QString& path)
{
    struct stat info {};
    if (::fstatat(fromDir, fromName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        throw FileError(QStringLiteral("stat"), path, errno);
    // Taken before anything is read, since reading may change the access time.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};

    if (S_ISLNK(info.st_mode)) {
        // Some file systems report a size of 0 for links, hence the fallback of 4096 bytes.
        QByteArray target(qsizetype(info.st_size > 0 ? info.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(fromDir, fromName.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            throw FileError(QStringLiteral("readlink"), path, errno);
        target.truncate(length);
        if (::symlinkat(target.constData(), toDir, toName.constData()) != 0)
            throw FileError(QStringLiteral("symlink"), path, errno);
        ::utimensat(toDir, toName.constData(), times, AT_SYMLINK_NOFOLLOW);
        return;
    }
    if (S_ISREG(info.st_mode)) {
        // Non-blocking, so a FIFO put in its place meanwhile is not waited on; what opened must be what was looked at.
        Fd from(::openat(fromDir, fromName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (from.fd < 0)
            throw FileError(QStringLiteral("open"), path, errno);
        struct stat opened {};
        if (::fstat(from.fd, &opened) != 0)
            throw FileError(QStringLiteral("stat"), path, errno);
        if (!S_ISREG(opened.st_mode) || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
            throw FileError(QStringLiteral("open"), path, ESTALE);
        ::fcntl(from.fd, F_SETFL, ::fcntl(from.fd, F_GETFL) & ~O_NONBLOCK);
        // Open to the owner alone until the content is complete; O_EXCL makes a name that already
        // exists an error.
        Fd to(::openat(toDir, toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (to.fd < 0)
            throw FileError(QStringLiteral("create"), path, errno);
        copyFileData(from.fd, to.fd, opened.st_size, path);
        // fchmod is not narrowed by the umask as the mode given to openat is. The times follow
        // last, because writing sets the modification time.
        if (::fchmod(to.fd, info.st_mode & 07777) != 0)
            throw FileError(QStringLiteral("chmod"), path, errno);
        ::futimens(to.fd, times);
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        Fd from(::openat(fromDir, fromName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (from.fd < 0)
            throw FileError(QStringLiteral("open"), path, errno);
        // The owner needs write access while the folder is filled: a source of mode 0555 would
        // otherwise refuse its own children. The real mode is set after the loop.
        if (::mkdirat(toDir, toName.constData(), 0700) != 0)
            throw FileError(QStringLiteral("mkdir"), path, errno);
        Fd to(::openat(toDir, toName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (to.fd < 0)
            throw FileError(QStringLiteral("open"), path, errno);
        // closedir closes the descriptor the listing was given, so it gets a duplicate and from.fd
        // stays with its own owner.
        const int listFd = ::dup(from.fd);
        DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!listing) {
            // Kept because close may overwrite errno.
            const int error = errno;
            if (listFd >= 0)
                ::close(listFd);
            throw FileError(QStringLiteral("opendir"), path, error);
        }
        std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(listing);
            if (!entry) {
                if (errno != 0)
                    throw FileError(QStringLiteral("readdir"), path, errno);
                break;
            }
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            // Children are reached through the two open folders, so renaming a parent meanwhile
            // does not lead the walk elsewhere.
            copyEntry(from.fd, name, to.fd, name, joined(path, rawname::decoded(name)));
        }
        // After the children, since creating them changes the folder's modification time and needs
        // write access.
        if (::fchmod(to.fd, info.st_mode & 07777) != 0)
            throw FileError(QStringLiteral("chmod"), path, errno);
        ::futimens(to.fd, times);
        return;
    }
    // A FIFO is made anew, not opened, as reading it could wait for a writer.
    if (S_ISFIFO(info.st_mode)) {
        if (::mkfifoat(toDir, toName.constData(), info.st_mode & 07777) != 0)
            throw FileError(QStringLiteral("mkfifo"), path, errno);
        return;
    }
    // Sockets and device nodes end here, and one of them anywhere in a tree fails the whole copy.
    throw FileError(QStringLiteral("copy"), path, ENOTSUP);
}

// Removes name in dir and everything below it, never following a link.
void removeEntry(int dir, const QByteArray& name, const QString& path)
{
    struct stat info {};
    if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Something already gone counts as removed, here and at both unlinkat calls.
        if (errno == ENOENT)
            return;
        throw FileError(QStringLiteral("stat"), path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        // O_NOFOLLOW makes a link put in the folder's place after the stat an error instead of a
        // way out of the tree.
        const int folder = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            throw FileError(QStringLiteral("open"), path, errno);
        // On success the listing owns the descriptor; only on failure must it be closed here.
        DIR* listing = ::fdopendir(folder);
        if (!listing) {
            const int error = errno;
            ::close(folder);
            throw FileError(QStringLiteral("opendir"), path, error);
        }
        std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
        // Names are gathered first because removing entries during readdir may disturb the
        // listing.
        QList<QByteArray> names;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray child(entry->d_name);
            if (child != "." && child != "..")
                names.append(child);
        }
        for (const QByteArray& child : names)
            removeEntry(::dirfd(listing), child, joined(path, rawname::decoded(child)));
        if (::unlinkat(dir, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            throw FileError(QStringLiteral("rmdir"), path, errno);
        return;
    }
    if (::unlinkat(dir, name.constData(), 0) != 0 && errno != ENOENT)
        throw FileError(QStringLiteral("unlink"), path, errno);
}

QString parentOf(const QString& path)
{
    // "/a/b" gives "/a", and "/a" gives "/", not an empty text.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Held through a shared_ptr by the coroutine, the cancel callback and the worker, so it lasts as
// long as the last of them. The flag is atomic because threads share it; error needs no lock, as
// it is read only after the worker has finished.
struct Shared {
    std::atomic<bool> cancelled{false};
    std::exception_ptr error;
};

// The hidden staging folder beside the destination; removed with its content on every exit.
class StagingFolder {
public:
    explicit StagingFolder(const QString& destination)
        : m_path(joined(parentOf(destination), temporaryName()))
    {
        // mkdir fails on a name already taken. The constructor then throws and the destructor does
        // not run, so a folder that was there before is not removed.
        if (::mkdir(rawname::encoded(m_path).constData(), 0700) != 0)
            throw FileError(QStringLiteral("mkdir"), m_path, errno);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder()
    {
        // A destructor must not let an exception out, least of all while another is unwinding, so
        // a failed removal is dropped.
        try {
            removeEntry(AT_FDCWD, rawname::encoded(m_path), m_path);
        } catch (...) {
        }
    }
    QString item() const { return m_path + QStringLiteral("/item"); }

private:
    QString m_path;
};

// Copies source into a staging folder beside destination and renames the
// copy into place without replacing anything.
void stagedCopy(const QString& source, const QString& destination, Shared& shared)
{
    // Lives to the end of the function: after a successful rename it removes an empty folder,
    // after a throw the partial copy as well.
    StagingFolder staging(destination);
    const QString item = staging.item();
    copyEntry(AT_FDCWD, rawname::encoded(source), AT_FDCWD, rawname::encoded(item), source);
    runStagedHook();
    // Checked after the hook, so a cancellation made in the hook still stops the rename.
    if (shared.cancelled)
        throw Cancelled();
    atomicfile::renameNoReplace(item, destination);
}

void work(const QString& source, const QString& destination, bool copy, Shared& shared)
{
    if (shared.cancelled)
        throw Cancelled();
    if (copy) {
        stagedCopy(source, destination, shared);
        return;
    }
    try {
        atomicfile::renameNoReplace(source, destination);
        return;
    } catch (const FileError& error) {
        // Only a destination on another file system leads to the copy; an existing destination,
        // for example, is passed on as the error it is.
        if (error.code() != EXDEV)
            throw;
    }
    // Across file systems: the same staged copy, then the source goes.
    stagedCopy(source, destination, shared);
    // Reached only once the copy stands at the destination, so a failed or cancelled copy leaves
    // the source whole.
    removeEntry(AT_FDCWD, rawname::encoded(source), source);
}

}  // namespace

QCoro::Task<> transfer(QString source, QString destination, bool copy, CancellationToken cancellation)
{
    auto shared = std::make_shared<Shared>();
    // Kept in a named variable so that the registration lasts while the worker runs.
    const CancellationToken::Registration registration = cancellation.onCancel([shared] { shared->cancelled = true; });
    QFuture<void> future = QtConcurrent::run([shared, source, destination, copy] {
        QThread::currentThread()->setPriority(QThread::LowPriority);
        try {
            work(source, destination, copy, *shared);
        } catch (...) {
            // Carried by hand, since QtConcurrent hands on only exceptions derived from QException
            // as their own type; the callers need FileError and Cancelled.
            shared->error = std::current_exception();
        }
        // The thread goes back to the pool, where later work would otherwise inherit the low
        // priority.
        QThread::currentThread()->setPriority(QThread::NormalPriority);
    });
    co_await future;
    if (shared->error)
        std::rethrow_exception(shared->error);
}

namespace detail {

void setTransferStagedHook(std::function<void()> hook)
{
    QMutexLocker locker(&hookMutex);
    // The hook stays set for later transfers until it is replaced; an empty function turns it off.
    stagedHook = std::move(hook);
}

}  // namespace detail

}  // namespace LocalFiles
