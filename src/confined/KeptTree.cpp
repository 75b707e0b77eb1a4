#include "confined/KeptTree.h"

#include "base/SensitivePath.h"
#include "platform/KernelWatches.h"
#include "platform/TreeWatch.h"
#include "projects/process/DirectoryHandle.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
// What the kernel reports that only a full scan can take in.
constexpr uint32_t kWhole = IN_Q_OVERFLOW | IN_UNMOUNT;
// Past this many events at one start a full scan is as soon.
constexpr qsizetype kMostEvents = 65536;

QByteArray parentOf(const QByteArray& path)
{
    return path.left(path.lastIndexOf('/'));
}

}  // namespace

struct KeptTree::Kept {
    QStringList folders;
    std::mutex lock;  // one scan at a time
    KernelWatches watch;
    QHash<int, QByteArray> watched;  // the folder of each watch
    QSet<int> retired;  // watches given back whose end (IN_IGNORED) is still to be read: what they report is stale
    std::optional<ConfinedTree> tree;
    bool lastWasKept = false;
    bool scanned = false;  // a scan was taken, kept or not
    bool watchRefused = false;  // the budget or the kernel had no watch left for one of them

    // Drops what is kept; the next scan is a full one.
    void drop()
    {
        watch = KernelWatches();
        watched.clear();
        retired.clear();
        tree.reset();
    }

    // Watches each folder a walk tells of (on its threads) into seen; whole turns false when one cannot be.
    struct Adding {
        KernelWatches& watches;
        QHash<int, QByteArray>& seen;
        const QSet<int>* retired = nullptr;
        std::mutex lock;
        bool whole = true;

        void operator()(int folder, const QByteArray& path)
        {
            const std::lock_guard guard(lock);
            if (!whole || seen.size() >= KeptTree::kMostFolders || !TreeWatch::reportsEveryChange(folder)) {
                whole = false;
                return;
            }
            // Refused by the app's budget or the kernel: not kept.
            const int wd = watches.add(folder, kMask);
            // A folder reached under two paths (a bind mount) has one watch: its changes could not be told apart.
            // A number given again while its old watch may still report would be as unclear.
            if (wd < 0 || seen.contains(wd) || (retired && retired->contains(wd))) {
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
        KernelWatches fresh(KernelWatches::Pool::projects);
        QHash<int, QByteArray> seen;
        Adding adding{fresh, seen};
        adding.whole = fresh.isOpen();
        std::optional<ConfinedTree> scanned =
            ConfinedTree::scan(folders, limit, [&](int folder, const QByteArray& path) { adding(folder, path); });
        watchRefused = watchRefused || fresh.refused();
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

    // Takes in what lies at name in the folder open as dir (called folder) now; false when only a full scan can.
    bool lookAgain(int dir, const QByteArray& folder, const QByteArray& name)
    {
        const QByteArray path = folder + '/' + name;
        struct stat present {};
        if (::fstatat(dir, name.constData(), &present, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT && tree->update(path, name, nullptr);
        // A sensitive folder is covered whole and never walked.
        if (!S_ISDIR(present.st_mode) || sensitivepath::isSensitiveName(name))
            return tree->update(path, name, &present);
        const int depth = depthOf(path);
        if (depth < 0 || tree->folder(path) || !tree->update(path, name, nullptr))
            return false;
        Adding adding{watch, watched, &retired};
        std::optional<ConfinedTree> below = ConfinedTree::scanFolder(dir, name, path, depth, KeptTree::kMostEntries - tree->count(),
                                                                     [&](int at, const QByteArray& seen) { adding(at, seen); });
        watchRefused = watchRefused || watch.refused();
        if (!below || !adding.whole)
            return false;
        tree->merge(*below);
        return true;
    }

    // The folder walked at path, looked at through its path, no link on the way, only while it is still that folder.
    DirectoryHandle opened(const QByteArray& path) const
    {
        open_how how{};
        how.flags = quint64(O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how);
        if (fd < 0 && errno == ENOSYS)
            fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DirectoryHandle dir{int(fd)};
        struct stat self {};
        if (!dir.isOpen() || ::fstat(dir.fd(), &self) != 0 || tree->folder(path) != ConfinedTree::Identity{self.st_dev, self.st_ino})
            return DirectoryHandle();
        return dir;
    }

    // Reads what the kernel queued into the places to look at again: each name reported in a watched folder, and
    // each watched folder that reported of itself (removed, moved, changed, its watch ended); false when only a full
    // scan can take it in.
    bool readQueue(ConfinedTree::Places& places)
    {
        alignas(inotify_event) char buffer[64 * 1024];
        qsizetype events = 0;
        for (;;) {
            const ssize_t got = ::read(watch.fd(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                return true;
            if (got <= 0)
                return false;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if ((event->mask & kWhole) || ++events > kMostEvents)
                    return false;
                // A watch given back: its folder was looked at anew when it was.
                if (retired.contains(event->wd)) {
                    if (event->mask & IN_IGNORED)
                        retired.remove(event->wd);
                    continue;
                }
                const auto it = watched.constFind(event->wd);
                if (it == watched.cend())
                    return false;
                if (event->len > 0) {
                    places.insert(*it + '/' + QByteArray(event->name));
                    continue;
                }
                // A top folder is taken in by a full scan alone.
                if (!tree->folder(parentOf(*it)))
                    return false;
                places.insert(*it);
                // Ended by the kernel: nothing more comes of it, and it is given back.
                if (event->mask & IN_IGNORED) {
                    watch.ignored(event->wd);
                    watched.erase(it);
                }
            }
        }
    }

    // Gives back the watches of the folders at or below gone.
    void giveBack(const ConfinedTree::Places& gone)
    {
        for (auto it = watched.begin(); it != watched.end();) {
            if (!gone.hold(it.value())) {
                ++it;
                continue;
            }
            watch.remove(it.key());
            retired.insert(it.key());
            it = watched.erase(it);
        }
    }

    // Takes in what the kernel reported since the last scan; false when only a full scan can. Each place reported
    // is looked at as it is now, a folder walked there dropped first with all below it and its watches: what a place
    // below another reported, and what a watch given back still reports, is taken in by that look.
    bool catchUp()
    {
        ConfinedTree::Places reported;
        if (!readQueue(reported))
            return false;
        QList<std::pair<QByteArray, QByteArray>> places;  // each folder and name
        ConfinedTree::Places gone;
        for (const QByteArray& place : std::as_const(reported.paths)) {
            const QByteArray folder = parentOf(place);
            if (reported.hold(folder))
                continue;
            places.append({folder, place.mid(folder.size() + 1)});
            if (tree->folder(place))
                gone.insert(place);
        }
        tree->drop(gone);
        giveBack(gone);
        std::sort(places.begin(), places.end());
        DirectoryHandle dir;
        QByteArray dirPath;
        for (const auto& [folder, name] : places) {
            if (!dir.isOpen() || folder != dirPath) {
                dir = opened(folder);
                dirPath = folder;
            }
            if (!dir.isOpen() || !lookAgain(dir.fd(), folder, name))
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

bool KeptTree::watchRefused(const QStringList& folders)
{
    const std::shared_ptr<Kept> kept = keptFor(folders, false);
    if (!kept)
        return false;
    const std::lock_guard guard(kept->lock);
    return kept->watchRefused;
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
