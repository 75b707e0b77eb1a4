#include "projects/ConfinedTree.h"

#include "base/SensitivePath.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Folders deeper than this below a working folder are not looked into: a
// scan before the run fails there, and after the run such a folder is what
// the run made, and is taken away whole.
constexpr int kMaxDepth = 256;
// Nor are folders whose path is this long, so every path kept can still be opened by name.
constexpr qsizetype kMaxPathBytes = 3800;

struct Walk {
    qsizetype limit = 0;  // 0: no limit, and a folder too deep is found, not failed
    qsizetype seen = 0;
    QSet<QString> visited;
    QList<ConfinedTree::Entry> found;
    bool failed = false;
};

ConfinedTree::Entry::Kind kindOf(int dir, const char* name, unsigned char type)
{
    if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return ConfinedTree::Entry::Kind::other;
        if (S_ISDIR(info.st_mode))
            return ConfinedTree::Entry::Kind::folder;
        return S_ISLNK(info.st_mode) ? ConfinedTree::Entry::Kind::link : ConfinedTree::Entry::Kind::other;
    }
    if (type == DT_DIR)
        return ConfinedTree::Entry::Kind::folder;
    return type == DT_LNK ? ConfinedTree::Entry::Kind::link : ConfinedTree::Entry::Kind::other;
}

QString linkTarget(int dir, const char* name)
{
    char buffer[PATH_MAX];
    const ssize_t size = ::readlinkat(dir, name, buffer, sizeof buffer);
    return size < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(size)));
}

// Walks the folder open as fd (taken over), called path, depth levels below a working folder.
void walk(int fd, const QString& path, int depth, Walk& state)
{
    if (depth > kMaxDepth || QFile::encodeName(path).size() > kMaxPathBytes) {
        ::close(fd);
        if (state.limit > 0)
            state.failed = true;
        else if (depth > 0)  // a working folder itself is never taken away
            state.found.append(ConfinedTree::Entry{path, ConfinedTree::Entry::Kind::folder, {}});
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        // Before the run a folder not looked through cannot be vouched for; after it the rest is still looked at.
        if (state.limit > 0)
            state.failed = true;
        return;
    }
    QList<std::pair<QString, QByteArray>> below;
    while (dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (state.limit > 0 && ++state.seen > state.limit) {
            state.failed = true;
            break;
        }
        const QString child = path + u'/' + QFile::decodeName(name);
        const ConfinedTree::Entry::Kind kind = kindOf(::dirfd(dir), name, item->d_type);
        if (sensitivepath::isSensitive(QFile::decodeName(name))) {
            ConfinedTree::Entry entry{child, kind, {}};
            if (kind == ConfinedTree::Entry::Kind::link)
                entry.linkTarget = linkTarget(::dirfd(dir), name);
            state.found.append(entry);
        } else if (kind == ConfinedTree::Entry::Kind::folder) {
            below.append({child, QByteArray(name)});
        }
    }
    for (const auto& [child, name] : below) {
        if (state.failed)
            break;
        int next = ::openat(::dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == EACCES) {
            // The run may open up what it owns: before it, such a folder cannot be vouched for; after
            // it, the folder is the run's own doing and is opened up to be looked at.
            if (state.limit > 0) {
                state.failed = true;
                break;
            }
            ::fchmodat(::dirfd(dir), name.constData(), 0700, AT_SYMLINK_NOFOLLOW);
            next = ::openat(::dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0)
            continue;  // gone since it was listed
        walk(next, child, depth + 1, state);
    }
    ::closedir(dir);
}

bool walkFolders(const QStringList& folders, Walk& state)
{
    // A folder inside another is walked with it.
    for (const QString& folder : folders) {
        const bool nested = std::any_of(folders.begin(), folders.end(), [&](const QString& other) {
            return other != folder && (other == u"/" || folder.startsWith(other + u'/'));
        });
        if (nested || state.visited.contains(folder))
            continue;
        state.visited.insert(folder);
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (state.limit > 0)
                return false;
            continue;
        }
        walk(fd, folder, 0, state);
        if (state.failed)
            return false;
    }
    return true;
}

QList<QByteArray> namesIn(int fd)
{
    QList<QByteArray> names;
    const int copy = ::dup(fd);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir);  // the copy shares its offset with fd, which an earlier listing moved
    while (dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.append(QByteArray(item->d_name));
    }
    ::closedir(dir);
    return names;
}

// Removes the entry name in dir and all below it, at any depth, following no
// link and with two folders open at most: what lies in a subfolder is moved
// up into the folder being emptied until that folder is flat.
void removeAt(int dir, const QByteArray& name)
{
    if (::unlinkat(dir, name.constData(), 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    ::fchmodat(dir, name.constData(), 0700, AT_SYMLINK_NOFOLLOW);
    const int top = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0)
        return;
    quint64 counter = 0;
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
                for (int attempt = 0; attempt < 100; ++attempt) {
                    const QByteArray fresh = ".undone-" + QByteArray::number(++counter);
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
    ::unlinkat(dir, name.constData(), AT_REMOVEDIR);
}

void remove(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray parent = slash <= 0 ? QByteArray("/") : encoded.left(slash);
    const int dir = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    removeAt(dir, encoded.mid(slash + 1));
    ::close(dir);
}

}  // namespace

std::optional<ConfinedTree> ConfinedTree::scan(const QStringList& folders, qsizetype limit)
{
    Walk state;
    state.limit = limit;
    if (!walkFolders(folders, state))
        return std::nullopt;
    ConfinedTree tree;
    tree.m_entries = std::move(state.found);
    return tree;
}

QStringList ConfinedTree::undoChanges(const QStringList& folders) const
{
    Walk state;
    walkFolders(folders, state);
    QSet<QString> before;
    for (const Entry& entry : m_entries)
        before.insert(entry.path);
    QStringList undone;
    for (const Entry& entry : state.found) {
        if (before.contains(entry.path))
            continue;
        remove(entry.path);
        undone.append(entry.path);
    }
    for (const Entry& entry : m_entries) {
        if (entry.kind != Entry::Kind::link)
            continue;
        const QByteArray path = QFile::encodeName(entry.path);
        struct stat info {};
        const bool present = ::lstat(path.constData(), &info) == 0;
        if (present && S_ISLNK(info.st_mode) && linkTarget(AT_FDCWD, path.constData()) == entry.linkTarget)
            continue;
        if (present)
            remove(entry.path);
        ::symlink(QFile::encodeName(entry.linkTarget).constData(), path.constData());
        undone.append(entry.path);
    }
    undone.sort();
    return undone;
}
