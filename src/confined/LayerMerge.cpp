/*
 * Tells what became of working-folder entries since a snapshot was taken, by setting what is on
 * disk now against a ConfinedTree. Files are compared by FileIdentity, folders by device and
 * inode, and repositories by the bytes of their HEAD. One entry is judged from a stat the caller
 * passes in; the folder check applies that same judgement to what it finds on the way down.
 * Nothing here writes, and a doubt in the folder check counts as a change.
 */
#include "confined/LayerMerge.h"

#include "confined/TreeRemoval.h"
#include "projects/process/DirectoryHandle.h"

#include <fcntl.h>
#include <unistd.h>

namespace layermerge {

namespace {

bool unchangedIn(int dir, const QByteArray& path, const ConfinedTree& before, int depth)
{
    if (depth > ConfinedTree::kMaxDepth)
        return false;
    for (const QByteArray& name : treeremoval::namesIn(dir)) {
        const QByteArray child = path + '/' + name;
        struct stat info {};
        // A name that went between the listing and this call makes the whole folder count as
        // changed.
        if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (!S_ISDIR(info.st_mode)) {
            if (of(before, child, &info) != Change::none)
                return false;
            continue;
        }
        // A folder deleted and replaced by another of the same name shows a different inode, so it
        // counts as changed even when its files look alike.
        const std::optional<ConfinedTree::Identity> seen = before.folder(child);
        if (!seen || *seen != ConfinedTree::Identity{info.st_dev, info.st_ino})
            return false;
        const DirectoryHandle below(::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!below.isOpen() || !unchangedIn(below.fd(), child, before, depth + 1))
            return false;
    }
    return true;
}

// Gives the first 512 bytes at most, or nothing when HEAD is missing, unreadable, empty or a link.
// O_NONBLOCK keeps the open from hanging on a pipe of that name. A new commit on the same branch
// leaves "ref: refs/heads/main" as it was, so it does not count as a move.
QByteArray headAt(const QByteArray& git)
{
    const DirectoryHandle folder(::open(git.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const DirectoryHandle head(folder.isOpen() ? ::openat(folder.fd(), "HEAD", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1);
    char bytes[512];
    const ssize_t size = head.isOpen() ? ::read(head.fd(), bytes, sizeof bytes) : -1;
    return size > 0 ? QByteArray(bytes, size) : QByteArray();
}

}  // namespace

Change of(const ConfinedTree& before, const QByteArray& path, const struct stat* present)
{
    const std::optional<FileIdentity> seen = before.file(path);
    if (!present)
        return seen || before.folder(path) ? Change::removed : Change::none;
    // A path that held a file is settled here. One that held a folder and now holds a file falls
    // through to the last line as changed, not made.
    if (seen)
        return *seen == FileIdentity::of(*present) ? Change::none : Change::changed;
    return before.folder(path) ? Change::changed : Change::made;
}

bool unchangedBelow(int dir, const QByteArray& path, const ConfinedTree& before)
{
    return unchangedIn(dir, path, before, 0);
}

bool headMoved(const ConfinedTree& before, const QByteArray& root)
{
    // The slash keeps a root of /w/a from matching a repository in /w/ab.
    const QByteArray prefix = root + '/';
    for (auto it = before.heads().cbegin(); it != before.heads().cend(); ++it) {
        if (it.key().startsWith(prefix) && headAt(it.key()) != it.value())
            return true;
    }
    return false;
}

QString reason(Change change)
{
    switch (change) {
    case Change::changed:
        return QStringLiteral("运行期间用户已修改，保留用户的版本");
    case Change::removed:
        return QStringLiteral("运行期间用户已删除，未恢复");
    case Change::made:
        return QStringLiteral("运行期间用户新建了同名文件，保留用户的版本");
    case Change::none:
        break;
    }
    return {};
}

QString changedInsideReason()
{
    return QStringLiteral("运行期间用户改动了其中的文件，未删除");
}

QString switchedReason()
{
    return QStringLiteral("运行期间仓库已切换分支或提交，未写入");
}

}  // namespace layermerge
