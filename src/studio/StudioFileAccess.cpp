/*
 * Opens local files for reading without following a symbolic link anywhere in the path. open
 * checks the path text, gets a descriptor through openat2 or a walk by hand, and then checks what
 * it opened. CheckedFile owns that descriptor, and readText reads from it, so the content comes
 * from the very file that was checked.
 */
#include "studio/StudioFileAccess.h"

#include "base/Errors.h"
#include "files/LocalTextFile.h"
#include "trace/OperationCodePreview.h"

#include <QDir>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace StudioFileAccess {

namespace {

// O_NONBLOCK keeps the open of a pipe without a writer from hanging; open rejects the pipe
// afterwards.
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

[[noreturn]] void refusePath()
{
    throw WorkspaceError(QStringLiteral("无法访问该路径。"));
}

[[noreturn]] void refuseOpen()
{
    throw WorkspaceError(QStringLiteral("文件不可读或路径含符号链接。"));
}

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

// Opens one piece at a time relative to the folder before it, each with O_NOFOLLOW. It does not
// look for "..", so the caller must have refused that already.
int detail::openByWalk(const QByteArray& path)
{
    const QList<QByteArray> pieces = path.split('/');
    int directory = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return -1;
    QList<QByteArray> components;
    for (const QByteArray& piece : pieces) {
        if (!piece.isEmpty() && piece != ".")
            components.append(piece);
    }
    if (components.isEmpty()) {
        closeQuietly(directory);
        return -1;
    }
    for (qsizetype k = 0; k < components.size(); ++k) {
        const bool last = k == components.size() - 1;
        const int flags = last ? (kFileFlags | O_NOFOLLOW) : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int next = ::openat(directory, components[k].constData(), flags);
        // close may change errno, and the caller decides by it.
        const int saved = errno;
        closeQuietly(directory);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        directory = next;
    }
    // After the last round this is the file's descriptor, not a folder's.
    return directory;
}

namespace {

int openWithoutLinks(const QByteArray& path)
{
    open_how how{};
    how.flags = static_cast<__u64>(kFileFlags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    // These three errors suggest that the call itself is unavailable, for instance on an old
    // kernel or under a system call filter. Others, such as a missing file or a link, are final.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG))
        return fd;
    return detail::openByWalk(path);
}

}  // namespace

CheckedFile::~CheckedFile()
{
    closeQuietly(m_fd);
}

CheckedFile open(const QUrl& location)
{
    if (!location.isLocalFile())
        refusePath();
    // The path as given: a ".." is refused before anything could resolve it.
    const QString path = location.toLocalFile();
    if (path.isEmpty() || !path.startsWith(u'/') || path.contains(QChar(u'\0')))
        refusePath();
    if (path.split(u'/').contains(QStringLiteral("..")))
        refusePath();
    if (OperationCodePreview::isSensitivePath(path))
        refusePath();

    const int fd = openWithoutLinks(QFile::encodeName(path));
    if (fd < 0)
        refuseOpen();
    struct stat info {};
    // Asks the descriptor, not the path, so a swap after the open cannot change the answer.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        closeQuietly(fd);
        throw WorkspaceError(QStringLiteral("仅支持常规文件。"));
    }
    return CheckedFile(fd, QUrl::fromLocalFile(QDir::cleanPath(path)));
}

QUrl checkedFile(const QUrl& location)
{
    return open(location).location();
}

QString readText(const QUrl& location)
{
    return withCheckedFile(location, [](const QUrl& opened, ReadHandle handle) {
        return LocalFiles::readText(handle.fd, opened.toLocalFile());
    });
}

}  // namespace StudioFileAccess
