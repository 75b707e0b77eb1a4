#include "confined/UnchangedRemoval.h"

#include "confined/LayerMerge.h"
#include "confined/TreeRemoval.h"
#include "projects/process/DirectoryHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

namespace unchangedremoval {

namespace {

// Folders kept open at once; one further up is opened again through its parents, each checked again.
constexpr std::size_t kOpenFolders = 32;

std::atomic<void (*)(const QByteArray&)> afterReading{nullptr};

// A folder being emptied: its entries as read once, and how far through them.
struct Frame {
    DirectoryHandle fd;  // closed while far above the deepest
    QByteArray name;     // in its parent
    QByteArray path;
    ConfinedTree::Identity identity;
    mode_t mode = 0;  // its permission bits as found
    QList<QByteArray> entries;
    qsizetype next = 0;
    bool keeps = false;  // something stays in it
};

class Removal {
public:
    Removal(int dir, const ConfinedTree& before) : m_dir(dir), m_before(before) {}

    Result run(const QByteArray& name, const QByteArray& path);

private:
    enum class Step { removed, kept, entered };

    void fail(int error)
    {
        if (m_result.error == 0)
            m_result.error = error;
    }
    DirectoryHandle openChecked(int parent, const QByteArray& name, const ConfinedTree::Identity& identity, mode_t* mode);
    bool enter(int parent, const QByteArray& name, const QByteArray& path);
    Step removeEntry(const QByteArray& entry);
    void finish();
    int deepestFd();  // the deepest folder's, or dir's when there is none
    void shut(Frame& frame);
    void stop();

    int m_dir;
    const ConfinedTree& m_before;
    std::vector<Frame> m_stack;
    std::size_t m_firstOpen = 0;  // the frames from here on are open
    Result m_result;
};

// The folder name of parent when it is the one identity names, opened up to be emptied; closed when it is not.
DirectoryHandle Removal::openChecked(int parent, const QByteArray& name, const ConfinedTree::Identity& identity, mode_t* mode)
{
    DirectoryHandle fd(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.isOpen() || ::fstat(fd.fd(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            m_result.changed = true;
        else
            fail(errno);
        return {};
    }
    if (ConfinedTree::Identity{info.st_dev, info.st_ino} != identity) {
        m_result.changed = true;
        return {};
    }
    *mode = info.st_mode & 07777;
    if ((*mode & S_IRWXU) != S_IRWXU && ::fchmod(fd.fd(), *mode | S_IRWXU) != 0)
        fail(errno);
    return fd;
}

bool Removal::enter(int parent, const QByteArray& name, const QByteArray& path)
{
    const std::optional<ConfinedTree::Identity> seen = m_before.folder(path);
    if (!seen) {
        m_result.changed = true;
        return false;
    }
    Frame frame{{}, name, path, *seen};
    frame.fd = openChecked(parent, name, *seen, &frame.mode);
    if (!frame.fd.isOpen())
        return false;
    frame.entries = treeremoval::namesIn(frame.fd.fd());
    if (m_stack.size() - m_firstOpen >= kOpenFolders)
        shut(m_stack[m_firstOpen++]);
    m_stack.push_back(std::move(frame));
    return true;
}

// Removes entry of the deepest folder when the run's start saw it so, or enters it when it is a folder.
Removal::Step Removal::removeEntry(const QByteArray& entry)
{
    const Frame& frame = m_stack.back();
    const QByteArray path = frame.path + '/' + entry;
    struct stat info {};
    if (::fstatat(frame.fd.fd(), entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Step::removed;
        fail(errno);
        return Step::kept;
    }
    if (S_ISDIR(info.st_mode))
        return enter(frame.fd.fd(), entry, path) ? Step::entered : Step::kept;
    if (layermerge::of(m_before, path, &info) != layermerge::Change::none) {
        m_result.changed = true;
        return Step::kept;
    }
    if (::unlinkat(frame.fd.fd(), entry.constData(), 0) == 0 || errno == ENOENT) {
        m_result.gone.insert(path);
        return Step::removed;
    }
    fail(errno);
    return Step::kept;
}

// The deepest folder, gone through: removed from its parent unless something stays in it.
void Removal::finish()
{
    Frame done = std::move(m_stack.back());
    m_stack.pop_back();
    m_firstOpen = std::min(m_firstOpen, m_stack.size());
    if (!done.keeps) {
        const int parent = deepestFd();
        if (parent < 0) {
            shut(done);
            stop();
            return;
        }
        if (::unlinkat(parent, done.name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) {
            m_result.gone.insert(done.path);
            m_result.removed = m_stack.empty();
            return;
        }
        // Entries it gained after it was read are the user's: it is not read again.
        if (errno == ENOTEMPTY || errno == EEXIST)
            m_result.changed = true;
        else
            fail(errno);
    }
    shut(done);
    if (!m_stack.empty())
        m_stack.back().keeps = true;
}

// The deepest folder's descriptor, opened again through its parents when it was closed.
int Removal::deepestFd()
{
    if (m_stack.empty())
        return m_dir;
    if (m_firstOpen < m_stack.size())
        return m_stack.back().fd.fd();
    const std::size_t last = m_stack.size() - 1;
    const std::size_t from = last + 1 >= kOpenFolders ? last + 1 - kOpenFolders : 0;
    DirectoryHandle passing;
    int at = m_dir;
    for (std::size_t index = 0; index <= last; ++index) {
        Frame& frame = m_stack[index];
        if (index < from) {
            DirectoryHandle fd(::openat(at, frame.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat info {};
            if (!fd.isOpen() || ::fstat(fd.fd(), &info) != 0 || ConfinedTree::Identity{info.st_dev, info.st_ino} != frame.identity) {
                m_result.changed = true;
                return -1;
            }
            passing = std::move(fd);
            at = passing.fd();
            continue;
        }
        mode_t mode = 0;
        frame.fd = openChecked(at, frame.name, frame.identity, &mode);
        if (!frame.fd.isOpen())
            return -1;
        at = frame.fd.fd();
    }
    m_firstOpen = from;
    return m_stack.back().fd.fd();
}

// Closes the frame's folder, its mode as it was found.
void Removal::shut(Frame& frame)
{
    if (!frame.fd.isOpen())
        return;
    if ((frame.mode & S_IRWXU) != S_IRWXU)
        ::fchmod(frame.fd.fd(), frame.mode);
    frame.fd = DirectoryHandle();
}

// Gives up: every folder on the way stays as it was found.
void Removal::stop()
{
    for (Frame& frame : m_stack)
        shut(frame);
    m_stack.clear();
    m_firstOpen = 0;
}

Result Removal::run(const QByteArray& name, const QByteArray& path)
{
    struct stat info {};
    if (::fstatat(m_dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        m_result.removed = errno == ENOENT;
        if (!m_result.removed)
            fail(errno);
        return m_result;
    }
    if (!S_ISDIR(info.st_mode) || !enter(m_dir, name, path)) {
        m_result.changed = m_result.changed || m_result.error == 0;
        return m_result;
    }
    if (const auto hook = afterReading.load())
        hook(path);
    while (!m_stack.empty()) {
        Frame& frame = m_stack.back();
        if (frame.next == frame.entries.size()) {
            finish();
            continue;
        }
        if (deepestFd() < 0) {
            stop();
            break;
        }
        const QByteArray entry = frame.entries[frame.next++];
        if (removeEntry(entry) == Step::kept)
            m_stack.back().keeps = true;
    }
    return m_result;
}

}  // namespace

Result remove(int dir, const QByteArray& name, const QByteArray& path, const ConfinedTree& before)
{
    return Removal(dir, before).run(name, path);
}

void setAfterReadingForTests(void (*hook)(const QByteArray& path))
{
    afterReading = hook;
}

}  // namespace unchangedremoval
