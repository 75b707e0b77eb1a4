/*
 * Lists the repositories inside a working folder that a layer reaches into, as absolute paths
 * without duplicates. They come from two sources: the snapshot's .git entries whose folder has a
 * counterpart in the layer, then a walk through the layer and the working folder in step. The
 * working folder itself is not listed, even when it is a repository.
 */
#include "confined/LayerRepositories.h"

#include "confined/TreeRemoval.h"
#include "projects/process/DirectoryHandle.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace layerrepositories {

namespace {

bool within(const QString& path, const QString& folder)
{
    // /w/a holds /w/a/b but not /w/ab; the root needs its own case because adding a slash would
    // give "//".
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

bool isRepository(const QString& path)
{
    return path.section(u'/', -1).compare(QStringLiteral(".git"), Qt::CaseInsensitive) == 0;
}

// Each folder of the layer open as layer that the working folder open as real holds too, at path (absolute).
void walk(int layer, int real, const QString& path, int depth, QStringList& tops)
{
    if (depth > ConfinedTree::kMaxDepth)
        return;
    for (const QByteArray& name : treeremoval::namesIn(layer)) {
        struct stat info {};
        if (::fstatat(layer, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
            continue;
        // Where the working folder has no such folder, or has a link there, the descent ends:
        // nothing further down can have a counterpart.
        const DirectoryHandle there(::openat(real, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!there.isOpen())
            continue;
        const QString below = path + u'/' + QFile::decodeName(name);
        struct stat git {};
        // Any kind of entry will do, as .git is a plain file in linked worktrees and submodules.
        if (::fstatat(there.fd(), ".git", &git, AT_SYMLINK_NOFOLLOW) == 0 && !tops.contains(below))
            tops.append(below);
        int fd = ::openat(layer, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool opened = fd < 0 && errno == EACCES && ::fchmodat(layer, name.constData(), (info.st_mode & 07777) | 0700, 0) == 0;
        if (opened)
            fd = ::openat(layer, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const DirectoryHandle inside(fd);
        if (inside.isOpen())
            walk(inside.fd(), there.fd(), below, depth + 1, tops);
        // The mode goes back only after the descent, which needs the folder open. The handle is
        // used first, and the name when there is no handle or that fails.
        if (opened && (!inside.isOpen() || ::fchmod(inside.fd(), info.st_mode & 07777) != 0))
            ::fchmodat(layer, name.constData(), info.st_mode & 07777, 0);
    }
}

}  // namespace

QStringList touched(const QString& folder, const QString& upper, const ConfinedTree& before)
{
    QStringList tops;
    for (const ConfinedTree::Entry& entry : before.entries()) {
        const QString top = QFileInfo(entry.path).path();
        if (!isRepository(entry.path) || top == folder || !within(top, folder) || tops.contains(top))
            continue;
        struct stat info {};
        // With folder /w and upper /s/u, /w/lib is looked up as /s/u/lib. Any entry counts, so a
        // repository the run removed is found by its whiteout, which the walk passes over.
        if (::lstat(QFile::encodeName(upper + top.mid(folder.size())).constData(), &info) == 0)
            tops.append(top);
    }
    const DirectoryHandle layer(::open(QFile::encodeName(upper).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const DirectoryHandle real(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // An empty path stands for the root, so children become "/lib" rather than "//lib".
    if (layer.isOpen() && real.isOpen())
        walk(layer.fd(), real.fd(), folder == u"/" ? QString() : folder, 0, tops);
    return tops;
}

}  // namespace layerrepositories
