/*
 * Sets inotify watches on folders and answers whether anything happened in them since. watch
 * builds the state, on whichever thread calls it: it opens the named folders, walks the trees
 * recursively and gives up with null as soon as one part cannot be covered. A TreeWatch then turns
 * the descriptor's readiness into the changed signal, while unchanged can be asked directly. Both
 * drain the same descriptor and share one changed flag, which is not cleared again once set, so a
 * fresh answer needs a new watch.
 */
#include "platform/TreeWatch.h"

#include "platform/KernelWatches.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMostDepth = 64;
constexpr uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                           IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Disks and memory: the kernel sees every change made to them.
bool local(int fd)
{
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
        return true;
    default:
        return false;
    }
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

struct TreeWatch::Watches {
    KernelWatches kernel;
    bool changed = false;
    int watched = 0;
    int most = 0;
    QSet<QString> skipped;
    QSet<QString> refused;
    struct Place {
        QByteArray path;
        dev_t device = 0;
        ino_t inode = 0;
    };
    // What each named folder's path led to when opened. A watch follows the folder itself, not its
    // path, so unchanged compares these with the path to notice a replacement or a redirected
    // link.
    std::vector<Place> places;

    // Watches the open folder; false when it cannot be.
    bool watch(int folder)
    {
        // Counts before adding: with most at 2, the third folder fails, and with it the whole
        // watch.
        if (++watched > most || !local(folder))
            return false;
        return kernel.add(folder, kMask) >= 0;
    }

    // Watches folder before listing it: an entry made after the watch raises an event, an earlier
    // one is in the listing, so none slips between. False can leave watches half set, so the
    // caller must discard the state. The tree's own folder has depth 0; one at depth 65 fails.
    bool walk(int folder, const QString& path, int depth)
    {
        if (depth > kMostDepth || !watch(folder))
            return false;
        // closedir closes the descriptor it was given, and folder is still needed for openat
        // below, hence the duplicate.
        const int listed = ::dup(folder);
        if (listed < 0)
            return false;
        DIR* dir = ::fdopendir(listed);
        if (!dir) {
            ::close(listed);
            return false;
        }
        std::vector<QByteArray> below;
        bool whole = true;
        errno = 0;
        while (dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QString full = path + u'/' + QFile::decodeName(name);
            // Tested before the refused names, so a skipped path may bear one. Skipped entries are
            // full paths, refused ones bare names, of files as well as folders.
            if (skipped.contains(full))
                continue;
            if (refused.contains(QFile::decodeName(name))) {
                whole = false;
                break;
            }
            bool folderEntry = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status {};
                folderEntry = ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
            }
            if (folderEntry)
                below.push_back(name);
        }
        // readdir returns null both at the end and on an error; errno, cleared before the loop,
        // tells them apart.
        whole = whole && errno == 0;
        ::closedir(dir);
        if (!whole)
            return false;
        for (const QByteArray& name : below) {
            Fd child{::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
            // Gone meanwhile: its parent's watch saw it go.
            if (child.fd < 0 && errno == ENOENT)
                continue;
            if (child.fd < 0 || !walk(child.fd, path + u'/' + QFile::decodeName(name), depth + 1))
                return false;
        }
        return true;
    }

    // Opens a folder named by its path as git would reach it, and keeps where it was.
    int open(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat status {};
        if (folder >= 0 && ::fstat(folder, &status) == 0)
            places.push_back({name, status.st_dev, status.st_ino});
        return folder;
    }
};

std::shared_ptr<TreeWatch::Watches> TreeWatch::watch(const Folders& folders, int most, KernelWatches::Pool pool)
{
    auto out = std::make_shared<Watches>();
    Watches& state = *out;
    state.kernel = KernelWatches(pool);
    if (!state.kernel.isOpen())
        return nullptr;
    state.most = most;
    state.skipped = QSet<QString>(folders.skipped.begin(), folders.skipped.end());
    state.refused = QSet<QString>(folders.refused.begin(), folders.refused.end());
    for (const QString& tree : folders.trees) {
        Fd folder{state.open(tree)};
        if (folder.fd < 0 || !state.walk(folder.fd, tree, 0))
            return nullptr;
    }
    for (const QString& single : folders.single) {
        Fd folder{state.open(single)};
        // An absent folder gets neither watch nor place, so its later creation shows only through
        // a watched parent.
        if (folder.fd < 0 && errno == ENOENT)
            continue;
        if (folder.fd < 0 || !state.watch(folder.fd))
            return nullptr;
    }
    return out;
}

bool TreeWatch::reportsEveryChange(int fd)
{
    return local(fd);
}

TreeWatch::TreeWatch(std::shared_ptr<Watches> watches, QObject* parent) : QObject(parent), m_state(std::move(watches))
{
    m_notifier = new QSocketNotifier(m_state->kernel.fd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        drain(*m_state);
        if (m_state->changed) {
            // The flag stays raised, so without this later events would emit the signal again.
            m_notifier->setEnabled(false);
            emit changed();
        }
    });
}

TreeWatch::~TreeWatch() = default;

// Events are not decoded: whatever bytes arrive, a queue overflow included, mean a change. The
// descriptor must be non-blocking, since the loop counts on EAGAIN to end.
void TreeWatch::drain(Watches& state)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(state.kernel.fd(), buffer, sizeof buffer);
        if (got > 0) {
            state.changed = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // Nothing more pending; any other failure is taken as a change.
        if (got == 0 || errno != EAGAIN)
            state.changed = true;
        return;
    }
}

bool TreeWatch::unchanged()
{
    return unchanged(*m_state);
}

bool TreeWatch::unchanged(Watches& state)
{
    if (state.changed)
        return false;
    drain(state);
    for (const Watches::Place& place : state.places) {
        struct stat status {};
        if (::stat(place.path.constData(), &status) != 0 || status.st_dev != place.device || status.st_ino != place.inode)
            state.changed = true;
    }
    return !state.changed;
}
