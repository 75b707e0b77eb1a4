#include "confined/ConfinedTree.h"

#include "base/SensitivePath.h"
#include "projects/process/DirectoryHandle.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

struct Walk {
    qsizetype limit = 0;
    qsizetype seen = 0;
    QList<ConfinedTree::Entry> found;
    QList<QByteArray> sensitive;
    QHash<QByteArray, ConfinedTree::Identity> folders;
    QHash<QByteArray, FileIdentity> files;
    QHash<QByteArray, QByteArray> heads;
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

// What HEAD holds in the ".git" folder name of dir; empty when there is none to read.
QByteArray headIn(int dir, const char* name)
{
    const DirectoryHandle git(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const DirectoryHandle head(git.isOpen() ? ::openat(git.fd(), "HEAD", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1);
    char bytes[512];
    const ssize_t size = head.isOpen() ? ::read(head.fd(), bytes, sizeof bytes) : -1;
    return size > 0 ? QByteArray(bytes, size) : QByteArray();
}

bool writtenAsText(const QByteArray& path)
{
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

// Walks the folder open as fd (taken over), called path, depth levels below a working folder.
void walk(int fd, const QByteArray& path, int depth, Walk& state)
{
    DirectoryHandle handle(fd);
    struct stat self {};
    if (depth > ConfinedTree::kMaxDepth || path.size() > ConfinedTree::kMaxPathBytes || ::fstat(fd, &self) != 0) {
        state.failed = true;
        return;
    }
    state.folders.insert(path, ConfinedTree::Identity{self.st_dev, self.st_ino});
    DIR* dir = ::fdopendir(handle.release());
    if (!dir) {
        state.failed = true;
        return;
    }
    QList<QByteArray> below;
    while (dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (++state.seen > state.limit) {
            state.failed = true;
            break;
        }
        const QByteArray child = path + '/' + name;
        const ConfinedTree::Entry::Kind kind = kindOf(::dirfd(dir), name, item->d_type);
        if (sensitivepath::isSensitive(QString::fromUtf8(name))) {
            // Covered by its path inside the run: a name that text cannot carry cannot be covered.
            if (!writtenAsText(child)) {
                state.failed = true;
                break;
            }
            state.found.append(ConfinedTree::Entry{QFile::decodeName(child), kind});
            state.sensitive.append(child);
            if (kind == ConfinedTree::Entry::Kind::folder && std::strcmp(name, ".git") == 0)
                state.heads.insert(child, headIn(::dirfd(dir), name));
        } else if (kind == ConfinedTree::Entry::Kind::folder) {
            below.append(QByteArray(name));
        } else {
            struct stat info {};
            if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                state.files.insert(child, FileIdentity::of(info));
        }
    }
    for (const QByteArray& name : below) {
        if (state.failed)
            break;
        const int next = ::openat(::dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Gone since it was listed is fine; one that cannot be opened cannot be vouched for.
            if (errno != ENOENT)
                state.failed = true;
            continue;
        }
        walk(next, path + '/' + name, depth + 1, state);
    }
    ::closedir(dir);
}

bool within(const QString& path, const QString& folder)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

}  // namespace

std::optional<ConfinedTree> ConfinedTree::scan(const QStringList& folders, qsizetype limit)
{
    Walk state;
    state.limit = limit;
    QSet<QString> visited;
    for (const QString& folder : folders) {
        // A folder inside another is walked with it.
        const bool nested =
            std::any_of(folders.begin(), folders.end(), [&](const QString& other) { return other != folder && within(folder, other); });
        if (nested || visited.contains(folder))
            continue;
        visited.insert(folder);
        const QByteArray path = QFile::encodeName(folder);
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        walk(fd, path, 0, state);
        if (state.failed)
            return std::nullopt;
    }
    ConfinedTree tree;
    tree.m_entries = std::move(state.found);
    tree.m_sensitive = std::move(state.sensitive);
    tree.m_folders = std::move(state.folders);
    tree.m_files = std::move(state.files);
    tree.m_heads = std::move(state.heads);
    return tree;
}

std::optional<ConfinedTree::Identity> ConfinedTree::folder(const QByteArray& path) const
{
    if (const auto it = m_folders.constFind(path); it != m_folders.cend())
        return *it;
    return std::nullopt;
}

bool ConfinedTree::holdsSensitive(const QByteArray& path) const
{
    const QByteArray prefix = path + '/';
    return std::any_of(m_sensitive.begin(), m_sensitive.end(),
                       [&](const QByteArray& entry) { return entry == path || entry.startsWith(prefix); });
}

std::optional<FileIdentity> ConfinedTree::file(const QByteArray& path) const
{
    if (const auto it = m_files.constFind(path); it != m_files.cend())
        return *it;
    return std::nullopt;
}
