/*
 * Deletes a file or a whole folder tree relative to an open folder descriptor. remove works
 * without recursion: it lifts the contents of subfolders into the top folder round by round, so
 * the number of open descriptors does not grow with the depth. namesIn takes a full list of names
 * before anything is changed.
 */
#include "projects/TreeRemoval.h"

#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace treeremoval {

QList<QByteArray> namesIn(int fd)
{
    QList<QByteArray> names;
    // Opening "." anew gives a separate read position, so each listing starts at the beginning,
    // and closedir leaves the caller's fd open.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.append(QByteArray(item->d_name));
    }
    ::closedir(dir);
    return names;
}

// What lies in a subfolder is moved up into the folder being emptied until that folder is flat.
bool remove(int dir, const QByteArray& name)
{
    if (::unlinkat(dir, name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    // unlinkat without AT_REMOVEDIR fails with one of these on a folder; other errors end the
    // attempt.
    if (errno != EISDIR && errno != EPERM)
        return false;
    ::fchmodat(dir, name.constData(), 0700, AT_SYMLINK_NOFOLLOW);
    const int top = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0)
        return false;
    quint64 counter = 0;
    // For a/b/c, round one moves b up as .removed-1; round two removes the empty a and moves c up
    // as .removed-2; round three removes both. A round that moves nothing ends the loop.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QByteArray& entry : namesIn(top)) {
            if (::unlinkat(top, entry.constData(), 0) == 0 || ::unlinkat(top, entry.constData(), AT_REMOVEDIR) == 0)
                continue;
            ::fchmodat(top, entry.constData(), 0700, AT_SYMLINK_NOFOLLOW);
            const int child = ::openat(top, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            for (const QByteArray& inner : namesIn(child)) {
                // A folder moves to another parent only when it may be written (its "..").
                ::fchmodat(child, inner.constData(), 0700, AT_SYMLINK_NOFOLLOW);
                for (int attempt = 0; attempt < 100; ++attempt) {
                    const QByteArray fresh = ".removed-" + QByteArray::number(++counter);
                    // RENAME_NOREPLACE keeps an existing entry of that name from being
                    // overwritten; EEXIST tries the next number.
                    if (::renameat2(child, inner.constData(), top, fresh.constData(), RENAME_NOREPLACE) == 0) {
                        moved = true;
                        break;
                    }
                    if (errno != EEXIST)
                        break;
                }
            }
            ::close(child);
        }
    }
    ::close(top);
    // Entries that could not be listed, moved or deleted make this fail, so errors passed over
    // above still end in false.
    return ::unlinkat(dir, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace treeremoval
