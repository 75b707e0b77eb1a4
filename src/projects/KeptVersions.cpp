/*
 * Moves files and links from an open folder to the same relative places below a private root.
 * keepTree() walks the folder through keepBelow(), which passes each file or link to keep(); that
 * makes the folders on the way and lets move() rename or copy the entry. Steps below the root and
 * the layer go through open descriptors, one name at a time, so a folder replaced by a link on the
 * way is refused. A failure comes back as an empty path.
 */
#include "projects/KeptVersions.h"

#include "base/PrivateFolders.h"
#include "base/SensitivePath.h"
#include "projects/ConfinedTree.h"
#include "projects/DirectoryHandle.h"
#include "projects/TreeRemoval.h"

#include <QFile>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace {

// The fallback for kernels without openat2 takes a single name only: O_NOFOLLOW guards just the
// last component, so "a" is opened there but "a/b" gives -1.
int openFolderBeneath(int dir, const char* name)
{
    open_how how{};
    how.flags = quint64(O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return int(fd);
    return std::strchr(name, '/') ? -1 : ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Copies from the current offsets and returns true only at the end of the input; after false, to
// may hold a part.
bool copyFile(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // write may take less than asked: if 4096 of 65536 bytes went out, the next pass goes on
        // at 4096.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
    }
}

// Moves name of from to name of to; a copy when they lie on two file systems.
bool move(int from, int to, const char* name)
{
    // A rename carries the entry as it is, mode included, and a link as a link. Only EXDEV leads
    // to the copy below, which leaves the source in place.
    if (::renameat(from, name, to, name) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    struct stat info {};
    if (::fstatat(from, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(info.st_mode)) {
        // The spare byte shows a link that grew after fstatat: for a size of 5 the buffer holds 6,
        // and a result of 6 may be cut, so it is refused.
        QByteArray target(qsizetype(info.st_size) + 1, '\0');
        const ssize_t size = ::readlinkat(from, name, target.data(), size_t(target.size()));
        return size >= 0 && size < target.size() && ::symlinkat(target.left(size).constData(), to, name) == 0;
    }
    DirectoryHandle in(::openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // The file's own mode may deny reading, so it is opened once more after being given 0600.
    if (!in.isOpen() && errno == EACCES && ::fchmodat(from, name, 0600, 0) == 0)
        in = DirectoryHandle(::openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // O_EXCL makes the copy fail on an existing name, so the unlink below removes only a file
    // created here.
    const DirectoryHandle out(in.isOpen() ? ::openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1);
    if (out.isOpen() && copyFile(in.fd(), out.fd()))
        return true;
    if (out.isOpen())
        ::unlinkat(to, name, 0);
    return false;
}

}  // namespace

KeptVersions::KeptVersions(QString root) : m_root(std::move(root)) {}

// The last part of relative must equal name, since move() uses one name on both sides. For
// "a/b.txt" the folder a is made and b.txt moved into it.
QString KeptVersions::keep(int layer, const QByteArray& name, const QByteArray& relative)
{
    if (m_root.isEmpty())
        return {};
    try {
        privatefolders::make(m_root);
    } catch (const std::exception&) {
        return {};
    }
    DirectoryHandle folder(::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; folder.isOpen() && i + 1 < parts.size(); ++i) {
        if (::mkdirat(folder.fd(), parts[i].constData(), 0700) != 0 && errno != EEXIST)
            return {};
        // An existing link or file in a folder's place fails to open, which ends the loop and
        // makes the check below return empty.
        folder = DirectoryHandle(openFolderBeneath(folder.fd(), parts[i].constData()));
    }
    // EISDIR is let through at the unlink, but a folder standing at this name then makes move()
    // fail, so it is not replaced.
    const QByteArray& last = parts.last();
    // A name kept before (an earlier run's, or this one's) is replaced.
    if (!folder.isOpen() || (::unlinkat(folder.fd(), last.constData(), 0) != 0 && errno != ENOENT && errno != EISDIR))
        return {};
    if (last != name || !move(layer, folder.fd(), last.constData()))
        return {};
    // Takes the execute bits from a regular file. Links are left out because fchmodat without
    // flags would change their target.
    struct stat info {};
    if (::fstatat(folder.fd(), last.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
        ::fchmodat(folder.fd(), last.constData(), 0600, 0);
    return m_root + u'/' + QFile::decodeName(relative);
}

QList<KeptVersions::Kept> KeptVersions::keepTree(int layer, const QByteArray& relative)
{
    QList<Kept> kept;
    keepBelow(layer, relative, 0, kept);
    return kept;
}

// Goes depth first, starting at depth 0; folders deeper than the limit add nothing to kept.
void KeptVersions::keepBelow(int layer, const QByteArray& relative, int depth, QList<Kept>& kept)
{
    if (depth > ConfinedTree::kMaxDepth)
        return;
    for (const QByteArray& name : treeremoval::namesIn(layer)) {
        // Sensitive names the run made are not kept.
        if (sensitivepath::isSensitive(QString::fromUtf8(name)))
            continue;
        const QByteArray path = relative.isEmpty() ? name : relative + '/' + name;
        struct stat info {};
        if (::fstatat(layer, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            DirectoryHandle below(openFolderBeneath(layer, name.constData()));
            // The run may have left a folder its owner cannot open, so it gets 0700 and one more
            // try.
            if (!below.isOpen() && errno == EACCES && ::fchmodat(layer, name.constData(), 0700, 0) == 0)
                below = DirectoryHandle(openFolderBeneath(layer, name.constData()));
            if (below.isOpen())
                keepBelow(below.fd(), path, depth + 1, kept);
        } else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
            // Appended even when keep() returns an empty path, so the caller learns which entries
            // failed. Sockets, pipes and devices are passed over.
            kept.append(Kept{path, keep(layer, name, path)});
        }
    }
}
