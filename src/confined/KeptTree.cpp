#include "confined/KeptTree.h"

#include "base/SensitivePath.h"
#include "platform/TreeWatch.h"
#include "projects/process/DirectoryHandle.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

namespace {

constexpr uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What the kernel reports that only a full scan can take in; of a folder, only one made or moved in is taken in alone.
constexpr uint32_t kWhole = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
constexpr uint32_t kFolderMade = IN_CREATE | IN_MOVED_TO;

}  // namespace

struct KeptTree::Kept {
    QStringList folders;
    std::mutex lock;  // one scan at a time
    DirectoryHandle watch;
    QHash<int, QByteArray> watched;  // the folder of each watch
    std::optional<ConfinedTree> tree;
    bool lastWasKept = false;
    bool scanned = false;  // a scan was taken, kept or not

    // Drops what is kept; the next scan is a full one.
    void drop()
    {
        watch = DirectoryHandle();
        watched.clear();
        tree.reset();
    }

    // Watches each folder a walk tells of (on its threads) into seen; whole turns false when one cannot be.
    struct Adding {
        int fd = -1;
        QHash<int, QByteArray>& seen;
        std::mutex lock;
        bool whole = true;

        void operator()(int folder, const QByteArray& path)
        {
            const std::lock_guard guard(lock);
            if (!whole || seen.size() >= KeptTree::kMostFolders || !TreeWatch::reportsEveryChange(folder)) {
                whole = false;
                return;
            }
            const int wd = ::inotify_add_watch(fd, ("/proc/self/fd/" + QByteArray::number(folder)).constData(), kMask);
            // A folder reached under two paths (a bind mount) has one watch: its changes could not be told apart.
            if (wd < 0 || seen.contains(wd)) {
                whole = false;
                return;
            }
            seen.insert(wd, path);
        }
    };

    // A full scan, every folder walked watched; kept when all could be.
    std::optional<ConfinedTree> scanAfresh(qsizetype limit)
    {
        drop();
        DirectoryHandle fresh(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        QHash<int, QByteArray> seen;
        Adding adding{fresh.fd(), seen};
        adding.whole = fresh.isOpen();
        std::optional<ConfinedTree> scanned =
            ConfinedTree::scan(folders, limit, [&](int folder, const QByteArray& path) { adding(folder, path); });
        if (scanned && adding.whole && scanned->count() <= KeptTree::kMostEntries) {
            watch = std::move(fresh);
            watched = std::move(seen);
            tree = scanned;
        }
        return scanned;
    }

    // How many levels below the outermost working folder holding it path lies.
    int depthOf(const QByteArray& path) const
    {
        int depth = -1;
        for (const QString& folder : folders) {
            const QByteArray top = QFile::encodeName(folder);
            if (path.startsWith(top + '/')) {
                const int below = int(path.mid(top.size()).count('/'));
                depth = std::max(depth, below);
            }
        }
        return depth;
    }

    // Takes in the folder name made in the folder open as dir (called parent); false when only a full scan can.
    bool takeInFolder(int dir, const QByteArray& parent, const QByteArray& name)
    {
        const QByteArray path = parent + '/' + name;
        struct stat present {};
        if (::fstatat(dir, name.constData(), &present, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;  // gone again: its removal is reported too
        if (!S_ISDIR(present.st_mode) || tree->folder(path))
            return false;
        // A sensitive folder is covered whole and never walked.
        if (sensitivepath::isSensitiveName(name))
            return tree->update(path, name, &present);
        const int depth = depthOf(path);
        if (depth < 0)
            return false;
        Adding adding{watch.fd(), watched};
        std::optional<ConfinedTree> below = ConfinedTree::scanFolder(dir, name, path, depth, KeptTree::kMostEntries - tree->count(),
                                                                     [&](int folder, const QByteArray& at) { adding(folder, at); });
        if (!below || !adding.whole)
            return false;
        tree->merge(*below);
        return true;
    }

    // The folder walked at path, looked at through its path only while it is still that folder.
    DirectoryHandle opened(const QByteArray& path) const
    {
        DirectoryHandle dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat self {};
        if (!dir.isOpen() || ::fstat(dir.fd(), &self) != 0 || tree->folder(path) != ConfinedTree::Identity{self.st_dev, self.st_ino})
            return DirectoryHandle();
        return dir;
    }

    // Takes in what the kernel reported since the last scan; false when only a full scan can.
    bool catchUp()
    {
        QSet<std::pair<int, QByteArray>> named;
        QSet<std::pair<int, QByteArray>> madeFolders;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(watch.fd(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                break;
            if (got <= 0)
                return false;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if ((event->mask & kWhole) || event->len == 0 || !watched.contains(event->wd))
                    return false;
                if (event->mask & IN_ISDIR) {
                    // A folder removed, moved away or changed: only a full scan tells what it held.
                    if (!(event->mask & kFolderMade) || (event->mask & ~(kFolderMade | IN_ISDIR)))
                        return false;
                    madeFolders.insert({event->wd, QByteArray(event->name)});
                    continue;
                }
                named.insert({event->wd, QByteArray(event->name)});
            }
        }
        for (const auto& [wd, name] : madeFolders) {
            const QByteArray folder = watched.value(wd);
            const DirectoryHandle dir = opened(folder);
            if (!dir.isOpen() || !takeInFolder(dir.fd(), folder, name))
                return false;
        }
        for (const auto& [wd, name] : named) {
            const QByteArray folder = watched.value(wd);
            const DirectoryHandle dir = opened(folder);
            if (!dir.isOpen())
                return false;
            struct stat present {};
            const bool exists = ::fstatat(dir.fd(), name.constData(), &present, AT_SYMLINK_NOFOLLOW) == 0;
            if (!exists && errno != ENOENT)
                return false;
            if (exists && S_ISDIR(present.st_mode))
                return false;
            if (!tree->update(folder + '/' + name, name, exists ? &present : nullptr))
                return false;
        }
        return true;
    }

    // Whether each top folder is still the one walked.
    bool topsInPlace() const
    {
        for (const QString& folder : folders) {
            const QByteArray path = QFile::encodeName(folder);
            struct stat info {};
            const std::optional<ConfinedTree::Identity> seen = tree->folder(path);
            if (seen && (::lstat(path.constData(), &info) != 0 || *seen != ConfinedTree::Identity{info.st_dev, info.st_ino}))
                return false;
        }
        return true;
    }

    std::optional<ConfinedTree> scan(qsizetype limit)
    {
        scanned = true;
        lastWasKept = false;
        if (tree && catchUp() && topsInPlace() && tree->count() <= KeptTree::kMostEntries) {
            tree->readHeads();
            lastWasKept = true;
            if (tree->count() > limit)
                return std::nullopt;
            return tree;
        }
        return scanAfresh(limit);
    }
};

namespace {

struct Registry {
    std::mutex lock;
    std::list<std::shared_ptr<KeptTree::Kept>> kept;  // the most recently used first
};

Registry& registry()
{
    static Registry* shared = new Registry;  // left to the end of the process: a scan may still run then
    return *shared;
}

std::shared_ptr<KeptTree::Kept> keptFor(const QStringList& folders, bool make)
{
    Registry& shared = registry();
    const std::lock_guard guard(shared.lock);
    const auto it = std::find_if(shared.kept.begin(), shared.kept.end(), [&](const auto& one) { return one->folders == folders; });
    if (it != shared.kept.end()) {
        shared.kept.splice(shared.kept.begin(), shared.kept, it);
        return shared.kept.front();
    }
    if (!make)
        return nullptr;
    auto made = std::make_shared<KeptTree::Kept>();
    made->folders = folders;
    shared.kept.push_front(made);
    if (shared.kept.size() > size_t(KeptTree::kMostKept))
        shared.kept.pop_back();
    return made;
}

}  // namespace

std::optional<ConfinedTree> KeptTree::scan(const QStringList& folders, qsizetype limit)
{
    const std::shared_ptr<Kept> kept = keptFor(folders, true);
    const std::lock_guard guard(kept->lock);
    return kept->scan(limit);
}

void KeptTree::warm(const QStringList& folders)
{
    const std::shared_ptr<Kept> kept = keptFor(folders, true);
    // One running is the one the run takes.
    const std::unique_lock guard(kept->lock, std::try_to_lock);
    if (!guard.owns_lock() || std::exchange(kept->scanned, true))
        return;
    kept->scanAfresh(kMostEntries);
}

bool KeptTree::lastWasKept(const QStringList& folders)
{
    const std::shared_ptr<Kept> kept = keptFor(folders, false);
    if (!kept)
        return false;
    const std::lock_guard guard(kept->lock);
    return kept->lastWasKept;
}

bool KeptTree::holds(const QStringList& folders)
{
    const std::shared_ptr<Kept> kept = keptFor(folders, false);
    if (!kept)
        return false;
    const std::lock_guard guard(kept->lock);
    return kept->tree.has_value();
}

void KeptTree::forget()
{
    Registry& shared = registry();
    const std::lock_guard guard(shared.lock);
    shared.kept.clear();
}
