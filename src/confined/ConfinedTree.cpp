/*
 * Walks working folders with several threads and turns what they find into one snapshot: which
 * folders and files are there and by what identity, which names count as sensitive, and what each
 * ".git" folder's HEAD holds. A scan opens its starting folders, lets the walkers fill a result
 * part each, and joins the parts once all threads have ended. It gives a whole snapshot or none: a
 * failure in one walker stops the others and the result is empty. A snapshot can later be brought
 * up to date in place, path by path or a folder at a time, and its entry count has to follow every
 * such change.
 */
#include "confined/ConfinedTree.h"

#include "base/SensitivePath.h"
#include "projects/process/DirectoryHandle.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Some file systems report no type in the listing, so DT_UNKNOWN is settled by a stat that does
// not follow links. A name gone by then counts as other; for a name that is not sensitive, walk()
// stats it again and counts it as vanished.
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
    // Neither ".git" nor HEAD is followed when it is a link. O_NONBLOCK keeps the open from
    // hanging when HEAD is a pipe nobody writes to. At most 512 bytes are taken, so a longer HEAD
    // is compared by its start.
    const DirectoryHandle git(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const DirectoryHandle head(git.isOpen() ? ::openat(git.fd(), "HEAD", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1);
    char bytes[512];
    const ssize_t size = head.isOpen() ? ::read(head.fd(), bytes, sizeof bytes) : -1;
    return size > 0 ? QByteArray(bytes, size) : QByteArray();
}

// True when the bytes survive the way to QString and back. Bytes that are invalid in the file name
// encoding are replaced on decoding, so the path encoded again would name something else.
bool writtenAsText(const QByteArray& path)
{
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

}  // namespace

// What one walker found.
struct ConfinedTree::Found {
    QList<ConfinedTree::Entry> entries;
    QList<QByteArray> sensitive;
    QHash<QByteArray, ConfinedTree::Identity> folders;
    QHash<QByteArray, FileIdentity> files;
    QHash<QByteArray, QByteArray> heads;
};

namespace {

using Found = ConfinedTree::Found;

// A folder still to walk: open as fd, called path, depth levels below a working folder.
struct Job {
    int fd = -1;
    QByteArray path;
    int depth = 0;
};

// The walkers share the folders still to walk; each walks what it takes, handing
// subfolders over while another walker waits for work.
class Walk {
public:
    // The limit and the walker count hold for the whole walk. One result part per walker is made
    // up front, so the vector never grows while threads hold references into it.
    Walk(qsizetype limit, int walkers, const ConfinedTree::FolderSeen& seen) : m_limit(limit), m_walkers(walkers), m_seenFolder(seen), m_found(walkers) {}
    // After a failure, jobs can be left that no walker took; their descriptors are still owned
    // here.
    ~Walk()
    {
        for (const Job& job : m_jobs)
            ::close(job.fd);
    }

    // Takes over the job's descriptor. It does not lock, so it belongs before run().
    void add(Job job) { m_jobs.push_back(std::move(job)); }

    // Walks everything, on walkers threads (this one among them).
    void run()
    {
        std::vector<std::thread> threads;
        for (int i = 1; i < m_walkers; ++i) {
            // Without another thread the ones there are walk it all.
            try {
                threads.emplace_back([this, i] { work(i); });
            } catch (const std::system_error&) {
                break;
            }
        }
        work(0);
        for (std::thread& thread : threads)
            thread.join();
    }

    bool failed() const { return m_failed; }
    // The entries seen and still there when looked at: what the found parts hold.
    qsizetype count() const { return m_seen - m_vanished; }
    // Whether it failed only for want of descriptors, which a walk with fewer walkers may not.
    bool outOfDescriptors() const { return m_outOfDescriptors; }
    std::vector<Found>& found() { return m_found; }

private:
    // Wakes nobody itself: the failing walker returns to work(), sees m_failed there and notifies
    // the others on its way out.
    void fail(int error = 0)
    {
        if (error == EMFILE || error == ENFILE)
            m_outOfDescriptors = true;
        m_failed = true;
    }

    void work(int walker)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // An empty list alone does not end the walk, as a busy walker may still hand over a
            // subfolder. Only with no job left and nobody busy can no more work appear.
            m_ready.wait(lock, [&] { return !m_jobs.empty() || m_busy == 0 || m_failed; });
            if (m_jobs.empty() || m_failed)
                break;
            Job job = std::move(m_jobs.back());
            m_jobs.pop_back();
            ++m_busy;
            lock.unlock();
            // Runs without the lock, which handOver() takes from inside walk(). The part written
            // to belongs to this walker alone, so it needs no lock either.
            walk(job.fd, job.path, job.depth, m_found[size_t(walker)]);
            lock.lock();
            --m_busy;
        }
        // Whoever stops first wakes the others to see it.
        lock.unlock();
        m_ready.notify_all();
    }

    // Hands the folder over when a walker waits for work; false when this walker is to walk it.
    bool handOver(int fd, const QByteArray& path, int depth)
    {
        {
            const std::lock_guard lock(m_mutex);
            // At most one handed-over folder waits at a time, which keeps few descriptors open
            // ahead of need. With 4 walkers, 3 busy and no job waiting, the folder goes to the
            // list; with all 4 busy the caller walks it itself.
            if (m_walkers == 1 || m_busy >= m_walkers || !m_jobs.empty())
                return false;
            m_jobs.push_back(Job{fd, path, depth});
        }
        m_ready.notify_one();
        return true;
    }

    // Walks the folder open as fd (taken over).
    void walk(int fd, const QByteArray& path, int depth, Found& found)
    {
        // Owns the descriptor from here, so the early returns below close it.
        DirectoryHandle handle(fd);
        struct stat self {};
        if (m_failed)
            return;
        if (depth > ConfinedTree::kMaxDepth || path.size() > ConfinedTree::kMaxPathBytes || ::fstat(fd, &self) != 0) {
            fail();
            return;
        }
        // Device and inode identify the folder itself, whatever its path leads to later. Starting
        // folders are recorded here too, though they are not in the count.
        found.folders.insert(path, ConfinedTree::Identity{self.st_dev, self.st_ino});
        // Called on whichever walker's thread reached the folder, without a lock, so a callback
        // has to cope with calls at the same time.
        if (m_seenFolder)
            m_seenFolder(fd, path);
        DIR* dir = ::fdopendir(handle.release());
        if (!dir) {
            fail(errno);
            return;
        }
        QList<QByteArray> below;
        while (dirent* item = ::readdir(dir)) {
            const char* name = item->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            // The counter is shared by all walkers, so the limit is on the total. With a limit of
            // 3 the third entry gives 3 and passes, the fourth gives 4 and fails the walk.
            if (m_seen.fetch_add(1) + 1 > m_limit) {
                fail();
                break;
            }
            const QByteArray child = path + '/' + name;
            const ConfinedTree::Entry::Kind kind = kindOf(::dirfd(dir), name, item->d_type);
            // Tested before the kind, so a sensitive folder is recorded as a single entry and
            // never walked into.
            if (sensitivepath::isSensitiveName(QByteArrayView(name, qsizetype(std::strlen(name))))) {
                // Covered by its path inside the run: a name that text cannot carry cannot be covered.
                if (!writtenAsText(child)) {
                    fail();
                    break;
                }
                found.entries.append(ConfinedTree::Entry{QFile::decodeName(child), kind});
                found.sensitive.append(child);
                if (kind == ConfinedTree::Entry::Kind::folder && std::strcmp(name, ".git") == 0)
                    found.heads.insert(child, headIn(::dirfd(dir), name));
            } else if (kind == ConfinedTree::Entry::Kind::folder) {
                below.append(QByteArray(name));
            } else {
                // A link is recorded by its own identity, not its target's. An entry that vanished
                // since the listing was already counted, so it is taken off through m_vanished.
                struct stat info {};
                if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                    found.files.insert(child, FileIdentity::of(info));
                else
                    ++m_vanished;
            }
        }
        // Subfolders are opened only after the listing is read, one at a time. The parent stays
        // open during the recursion, so a walker holds about one descriptor per level and not one
        // per sibling.
        for (const QByteArray& name : below) {
            if (m_failed)
                break;
            // Opened relative to the parent's descriptor, so renaming a folder further up does not
            // redirect the walk; a folder swapped for a link makes the open fail.
            const int next = ::openat(::dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                // Gone since it was listed is fine; one that cannot be opened cannot be vouched for.
                if (errno != ENOENT)
                    fail(errno);
                ++m_vanished;
                continue;
            }
            const QByteArray childPath = path + '/' + name;
            if (!handOver(next, childPath, depth + 1))
                walk(next, childPath, depth + 1, found);
        }
        ::closedir(dir);
    }

    const qsizetype m_limit;
    const int m_walkers;
    // A reference, so the callback must outlive the walk.
    const ConfinedTree::FolderSeen& m_seenFolder;
    std::atomic<qsizetype> m_seen{0};
    std::atomic<qsizetype> m_vanished{0};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_outOfDescriptors{false};
    // Guards m_jobs and m_busy; the counters and flags are atomic because walk() touches them
    // without the lock.
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<Job> m_jobs;
    int m_busy = 0;
    std::vector<Found> m_found;
};

// The slash is added so that "/w/ab" is not taken to lie within "/w/a". The root needs its own
// case, as "/" plus a slash would match no ordinary path.
bool within(const QString& path, const QString& folder)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

// Walkers beside this thread: a few, for the file system's sake and the machine's.
int walkersFor()
{
    // hardware_concurrency() may return 0 when unknown, which the clamp turns into 1. 2 processors
    // give 1 walker, 6 give 3 and 16 give 4; the number includes the calling thread.
    return int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
}

// What the walk starts from: each folder open, or nullopt when one cannot be opened.
using Opener = std::function<std::optional<std::vector<Job>>()>;

// When open fails, outOfDescriptors stays as the caller set it, so starting folders that cannot be
// opened bring no second attempt.
std::optional<std::vector<Found>> scanWith(const Opener& open, qsizetype limit, int walkers, const ConfinedTree::FolderSeen& seen,
                                           bool* outOfDescriptors, qsizetype* count)
{
    Walk state(limit, walkers, seen);
    std::optional<std::vector<Job>> jobs = open();
    if (!jobs)
        return std::nullopt;
    for (Job& job : *jobs)
        state.add(std::move(job));
    state.run();
    *outOfDescriptors = state.outOfDescriptors();
    *count = state.count();
    if (state.failed())
        return std::nullopt;
    return std::move(state.found());
}

// Takes a function and not open folders because the first attempt uses up its descriptors and a
// second needs fresh ones. On that second attempt seen is called again for folders it has already
// been told of.
std::optional<std::vector<Found>> scanFrom(const Opener& open, qsizetype limit, const ConfinedTree::FolderSeen& seen, qsizetype* count)
{
    bool outOfDescriptors = false;
    const int walkers = walkersFor();
    std::optional<std::vector<Found>> found = scanWith(open, limit, walkers, seen, &outOfDescriptors, count);
    // Several walkers deep in a deep tree each hold a descriptor per level; one alone holds fewer.
    if (!found && outOfDescriptors && walkers > 1)
        found = scanWith(open, limit, 1, seen, &outOfDescriptors, count);
    return found;
}

}  // namespace

std::optional<ConfinedTree> ConfinedTree::scan(const QStringList& folders, qsizetype limit)
{
    return scan(folders, limit, {});
}

// One folder that cannot be opened, or whose last part is a link, fails the whole scan. Given
// "/w/a", "/w/a/b" and "/w/a" again, only one job is made: the second is nested, and the repeat is
// caught by visited, as a folder does not count as nested in its equal.
std::optional<ConfinedTree> ConfinedTree::scan(const QStringList& folders, qsizetype limit, const FolderSeen& seen)
{
    const Opener open = [&]() -> std::optional<std::vector<Job>> {
        std::vector<Job> jobs;
        QSet<QString> visited;
        for (const QString& folder : folders) {
            // A folder inside another is walked with it.
            const bool nested = std::any_of(folders.begin(), folders.end(),
                                            [&](const QString& other) { return other != folder && within(folder, other); });
            if (nested || visited.contains(folder))
                continue;
            visited.insert(folder);
            const QByteArray path = QFile::encodeName(folder);
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                for (const Job& job : jobs)
                    ::close(job.fd);
                return std::nullopt;
            }
            jobs.push_back(Job{fd, path, 0});
        }
        return jobs;
    };
    qsizetype count = 0;
    std::optional<std::vector<Found>> found = scanFrom(open, limit, seen, &count);
    if (!found)
        return std::nullopt;
    return joined(std::move(*found), count);
}

// Opens name inside parent but records everything under path. depth is the folder's level below
// its working folder, so the depth limit holds as in a full scan. The count leaves out the folder
// itself; merge() adds it.
std::optional<ConfinedTree> ConfinedTree::scanFolder(int parent, const QByteArray& name, const QByteArray& path, int depth, qsizetype limit,
                                                     const FolderSeen& seen)
{
    const Opener open = [&]() -> std::optional<std::vector<Job>> {
        const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        return std::vector<Job>{Job{fd, path, depth}};
    };
    qsizetype count = 0;
    std::optional<std::vector<Found>> found = scanFrom(open, limit, seen, &count);
    if (!found)
        return std::nullopt;
    return joined(std::move(*found), count);
}

// The file tables stay separate, one per walker, which saves rehashing them into one; file() and
// update() therefore look through every part.
ConfinedTree ConfinedTree::joined(std::vector<Found>&& found, qsizetype count)
{
    ConfinedTree tree;
    tree.m_count = count;
    for (Found& part : found) {
        tree.m_entries += std::move(part.entries);
        tree.m_sensitive += std::move(part.sensitive);
        tree.m_folders.insert(part.folders);
        tree.m_heads.insert(part.heads);
        tree.m_files.append(std::move(part.files));
    }
    // In the order of their paths, whichever walker found them.
    std::sort(tree.m_entries.begin(), tree.m_entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return tree;
}

std::optional<ConfinedTree::Identity> ConfinedTree::folder(const QByteArray& path) const
{
    if (const auto it = m_folders.constFind(path); it != m_folders.cend())
        return *it;
    return std::nullopt;
}

// True for a sensitive path itself or for a folder with one anywhere below it.
bool ConfinedTree::holdsSensitive(const QByteArray& path) const
{
    const QByteArray prefix = path + '/';
    return std::any_of(m_sensitive.begin(), m_sensitive.end(),
                       [&](const QByteArray& entry) { return entry == path || entry.startsWith(prefix); });
}

std::optional<FileIdentity> ConfinedTree::file(const QByteArray& path) const
{
    for (const QHash<QByteArray, FileIdentity>& part : m_files) {
        if (const auto it = part.constFind(path); it != part.cend())
            return *it;
    }
    return std::nullopt;
}

// Records what is now at path, or with a null present that it is gone. The old record is removed
// first, so a changed kind leaves no trace. It does not touch m_folders: ordinary folders come and
// go through merge() and drop(). False means the path cannot be carried as text, and nothing was
// changed.
bool ConfinedTree::update(const QByteArray& path, const QByteArray& name, const struct stat* present)
{
    const bool sensitive = sensitivepath::isSensitiveName(name);
    if (present && sensitive && !writtenAsText(path))
        return false;
    bool was = false;
    // remove() stands before the "or" so that it runs on every part even after a hit.
    for (QHash<QByteArray, FileIdentity>& part : m_files)
        was = part.remove(path) || was;
    m_heads.remove(path);
    if (const qsizetype at = m_sensitive.indexOf(path); at >= 0) {
        m_sensitive.removeAt(at);
        const QString text = QFile::decodeName(path);
        m_entries.removeIf([&](const Entry& entry) { return entry.path == text; });
        was = true;
    }
    // A new entry adds 1, a replaced one 0, a removed one takes 1 off, and removing an unknown
    // path changes nothing.
    m_count += (present ? 1 : 0) - (was ? 1 : 0);
    if (!present)
        return true;
    if (sensitive) {
        const Entry::Kind kind =
            S_ISDIR(present->st_mode) ? Entry::Kind::folder : S_ISLNK(present->st_mode) ? Entry::Kind::link : Entry::Kind::other;
        const Entry entry{QFile::decodeName(path), kind};
        if (kind == Entry::Kind::folder && name == ".git")
            m_heads.insert(path, {});  // read by readHeads
        // Inserted at its sorted place, since the entries are kept in the order of their paths.
        m_entries.insert(std::lower_bound(m_entries.begin(), m_entries.end(), entry,
                                          [](const Entry& a, const Entry& b) { return a.path < b.path; }),
                         entry);
        m_sensitive.append(path);
        return true;
    }
    if (m_files.isEmpty())
        m_files.append(QHash<QByteArray, FileIdentity>());
    m_files.first().insert(path, FileIdentity::of(*present));
    return true;
}

// Reads every recorded HEAD anew, not just those update() left empty. Going through decoded text
// is exact here, because only paths that passed writtenAsText() become keys. A parent that cannot
// be opened gives an empty HEAD.
void ConfinedTree::readHeads()
{
    for (auto it = m_heads.begin(); it != m_heads.end(); ++it) {
        const DirectoryHandle parent(::open(QFile::encodeName(QFileInfo(QFile::decodeName(it.key())).path()).constData(),
                                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        *it = parent.isOpen() ? headIn(parent.fd(), ".git") : QByteArray();
    }
}

// Expects a folder this tree does not hold yet, as a replaced one must be dropped first or it
// would count twice. A folder with 3 entries below it adds 4.
void ConfinedTree::merge(const ConfinedTree& below)
{
    // The folder's own entry in its parent, then what it holds.
    m_count += 1 + below.m_count;
    m_entries += below.m_entries;
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    m_sensitive += below.m_sensitive;
    m_folders.insert(below.m_folders);
    m_heads.insert(below.m_heads);
    if (m_files.isEmpty())
        m_files.append(QHash<QByteArray, FileIdentity>());
    for (const QHash<QByteArray, FileIdentity>& part : below.m_files)
        m_files.first().insert(part);
}

QHash<QByteArray, FileIdentity> ConfinedTree::files() const
{
    QHash<QByteArray, FileIdentity> all;
    for (const QHash<QByteArray, FileIdentity>& part : m_files)
        all.insert(part);
    return all;
}

void ConfinedTree::Places::insert(const QByteArray& path)
{
    // The shortest length lets hold() stop climbing early; it starts afresh with the first path.
    shortest = paths.isEmpty() ? path.size() : std::min(shortest, path.size());
    paths.insert(path);
}

bool ConfinedTree::Places::hold(const QByteArray& path) const
{
    // Tries the path, then each folder above it. With "/w/a" held, "/w/a/b/c" is cut to "/w/a/b"
    // and then "/w/a", which matches. "/w/ab" is cut to "/w", shorter than the shortest place, and
    // the loop ends. The raw views avoid a copy per step and live only for the lookup.
    for (qsizetype end = path.size(); end >= shortest && end > 0; end = path.lastIndexOf('/', end - 1)) {
        if (paths.contains(QByteArray::fromRawData(path.constData(), end)))
            return true;
    }
    return false;
}

// Removes the places and everything below them. They should lie below the starting folders, which
// m_count does not include.
void ConfinedTree::drop(const Places& places)
{
    if (places.paths.isEmpty())
        return;
    // Every entry but a top folder counted once, in its folder.
    qsizetype removed = 0;
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        const bool gone = places.hold(it.key());
        removed += gone ? 1 : 0;
        it = gone ? m_folders.erase(it) : std::next(it);
    }
    for (QHash<QByteArray, FileIdentity>& part : m_files) {
        for (auto it = part.begin(); it != part.end();) {
            const bool gone = places.hold(it.key());
            removed += gone ? 1 : 0;
            it = gone ? part.erase(it) : std::next(it);
        }
    }
    // Entries are keyed by text and m_sensitive by bytes, so the removed paths are gathered
    // decoded to clear both lists alike.
    QSet<QString> sensitive;
    m_sensitive.removeIf([&](const QByteArray& path) {
        if (!places.hold(path))
            return false;
        sensitive.insert(QFile::decodeName(path));
        ++removed;
        return true;
    });
    if (!sensitive.isEmpty())
        m_entries.removeIf([&](const Entry& entry) { return sensitive.contains(entry.path); });
    // Not added to removed: a ".git" folder was already counted through m_sensitive.
    for (auto it = m_heads.begin(); it != m_heads.end();)
        it = places.hold(it.key()) ? m_heads.erase(it) : std::next(it);
    m_count -= removed;
}
