#include "confined/TreeRemoval.h"

#include "projects/process/DirectoryHandle.h"

#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace treeremoval {

namespace {

// Folders open at once; a folder found deeper is moved up into the top one and emptied from there.
constexpr std::size_t kOpenFolders = 32;

std::atomic<void (*)(int, const QByteArray&)> beforeEntering{nullptr};

struct Entry {
    QByteArray name;
    bool folder = false;  // known to be one (the kernel told); else unlinked first
    unsigned char type = DT_UNKNOWN;
};

// A folder being emptied: its entries as read once, and how far through them.
struct Frame {
    DirectoryHandle fd;
    QByteArray name;  // in its parent
    QList<Entry> entries;
    qsizetype next = 0;
    bool removedAny = false;
};

QList<Entry> entriesIn(int fd)
{
    QList<Entry> entries;
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return entries;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return entries;
    }
    while (dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            entries.append({QByteArray(item->d_name), item->d_type == DT_DIR, item->d_type});
    }
    ::closedir(dir);
    return entries;
}

// Opens name of parent (never a link) to be emptied, on top of the stack.
bool enter(int parent, const QByteArray& name, std::vector<Frame>& stack)
{
    if (const auto hook = beforeEntering.load())
        hook(parent, name);
    ::fchmodat(parent, name.constData(), 0700, AT_SYMLINK_NOFOLLOW);
    DirectoryHandle fd(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen())
        return false;
    QList<Entry> entries = entriesIn(fd.fd());
    stack.push_back(Frame{std::move(fd), name, std::move(entries)});
    return true;
}

// Moves the folder name of parent into top under a fresh name, to be emptied from there; the fresh name, or empty.
QByteArray moveUp(int parent, const QByteArray& name, int top, quint64& counter)
{
    // A folder moves to another parent only when it may be written (its "..").
    ::fchmodat(parent, name.constData(), 0700, AT_SYMLINK_NOFOLLOW);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray fresh = ".removed-" + QByteArray::number(++counter);
        if (::renameat2(parent, name.constData(), top, fresh.constData(), RENAME_NOREPLACE) == 0)
            return fresh;
        if (errno != EEXIST)
            break;
    }
    return {};
}

}  // namespace

QList<QByteArray> namesIn(int fd)
{
    QList<QByteArray> names;
    for (Entry& entry : entriesIn(fd))
        names.append(std::move(entry.name));
    return names;
}

QList<Named> typedNamesIn(int fd)
{
    QList<Named> names;
    for (Entry& entry : entriesIn(fd))
        names.append(Named{std::move(entry.name), entry.type});
    return names;
}

// One walk, depth first, each folder read once and emptied through its own descriptor.
bool remove(int dir, const QByteArray& name)
{
    if (::unlinkat(dir, name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    std::vector<Frame> stack;
    stack.reserve(kOpenFolders);
    if (!enter(dir, name, stack))
        return false;
    quint64 counter = 0;
    int firstFailure = 0;  // what is reported: the first cause, not the folders it left full
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.entries.size()) {
            const Entry entry = frame.entries[frame.next++];
            const char* entryName = entry.name.constData();
            const bool unlinked = !entry.folder && ::unlinkat(frame.fd.fd(), entryName, 0) == 0;
            const int unlinkFailure = errno;
            if (unlinked || ::unlinkat(frame.fd.fd(), entryName, AT_REMOVEDIR) == 0) {
                frame.removedAny = true;
                continue;
            }
            const int failure = errno == ENOTDIR && !entry.folder ? unlinkFailure : errno;
            // Gone meanwhile, or not to be removed: left in place, the cause kept.
            if (failure != ENOTEMPTY) {
                if (failure != ENOENT && firstFailure == 0)
                    firstFailure = failure;
                continue;
            }
            if (stack.size() < kOpenFolders) {
                if (!enter(frame.fd.fd(), entry.name, stack) && firstFailure == 0)
                    firstFailure = errno;
            } else if (const QByteArray fresh = moveUp(frame.fd.fd(), entry.name, stack.front().fd.fd(), counter); !fresh.isEmpty()) {
                frame.removedAny = true;
                stack.front().entries.append({fresh, true, DT_DIR});
            } else if (firstFailure == 0) {
                firstFailure = errno;
            }
            continue;
        }
        // Emptied as far as it goes: the folder itself goes from its parent.
        Frame done = std::move(stack.back());
        stack.pop_back();
        done.fd = DirectoryHandle();
        const int parent = stack.empty() ? dir : stack.back().fd.fd();
        if (::unlinkat(parent, done.name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) {
            if (!stack.empty())
                stack.back().removedAny = true;
            continue;
        }
        // Entries it gained meanwhile are read again, as long as each reading removes something.
        const int failure = errno;
        if (failure == ENOTEMPTY && done.removedAny && enter(parent, done.name, stack))
            continue;
        if (firstFailure == 0)
            firstFailure = failure;
        if (stack.empty()) {
            errno = firstFailure;
            return false;
        }
    }
    return true;
}

void setBeforeEnteringForTests(void (*hook)(int parent, const QByteArray& name))
{
    beforeEntering = hook;
}

}  // namespace treeremoval
