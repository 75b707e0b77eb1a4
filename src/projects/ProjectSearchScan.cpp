/*
 * Searches the text files below the opened folders on several threads and reports in the order a
 * single thread would. Walk runs one thread that lists folders and one to eight workers that read
 * files, and hands its steps out as events in walk order. Scan takes these events on the calling
 * thread and alone keeps the counts, matches and limits, so matches stay in walk order whichever
 * worker finishes first. When Scan stops early, destroying Walk stops and joins the threads. One
 * mutex guards the shared queues, and each file is handed back through its done flag.
 */
#include "projects/ProjectSearch.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "projects/SearchedFile.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectSearch {

namespace {

double uptime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// allowsEntry on a name as the folder gives it: false for names that are not
// UTF-8. ASCII names are tested without building a string.
bool allowsRawEntry(const char* raw)
{
    // Built on the first call. The entries go in unchanged, so they match the lowered name below
    // only if they are lower case themselves. Folder and file names share one set, since the kind
    // of entry is not looked at here.
    static const auto lowered = [] {
        std::unordered_set<std::string> names;
        for (const QSet<QString>* set : {&skippedDirectories(), &skippedFiles()})
            for (const QString& name : *set)
                names.insert(name.toStdString());
        std::unordered_set<std::string> extensions;
        for (const QString& name : skippedExtensions())
            extensions.insert(name.toStdString());
        return std::pair{std::move(names), std::move(extensions)};
    }();
    char lower[256];
    size_t length = 0;
    for (; raw[length] != 0; ++length) {
        const auto c = static_cast<unsigned char>(raw[length]);
        // The buffer holds 256 bytes. A longer name, or a byte outside ASCII, sends the whole name
        // to allowsEntry instead, so lower is not written past its end.
        if (c >= 0x80 || length == sizeof lower) {
            const QByteArrayView bytes(raw, qsizetype(std::strlen(raw)));
            return bytes.isValidUtf8() && allowsEntry(QString::fromUtf8(bytes));
        }
        lower[length] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    const std::string_view name(lower, length);
    // The test for a leading dot also drops . and .., which readdir can return; without it the
    // walk would enter the same folder again and climb to its parent.
    if (name.starts_with('.') || lowered.first.contains(std::string(name)))
        return false;
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || !lowered.second.contains(std::string(name.substr(dot + 1)));
}

// One step of the walk, in the order the walk takes them.
struct Event {
    enum class Kind : quint8 {
        check,  // before each directory entry and each root: the limits are tested
        entry,  // a directory entry read
        skip,   // an item that could not be read, or too deep or large
        file,   // a file a worker read
        end,    // the walk is over
    };
    Kind kind;
    std::shared_ptr<SearchedFile> file;
};

// The walk on one thread and the reads on a few others; next() hands the
// events out in walk order, so a scan sees what a walk on one thread sees.
class Walk {
public:
    Walk(const Options& options, const Limits& limits, std::vector<OpenedRoot>& roots, int sourceFolderCount,
         const QString& subdirectory, const std::atomic<bool>& cancelled)
        : m_options(options), m_limits(limits), m_cancelled(cancelled),
          m_pattern(options.filePattern ? options.filePattern->toUtf8() : QByteArray()),
          m_queryUtf8(options.query.toUtf8())
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // 4 cores give 3 workers and 16 give 8. With one core, or an unknown count reported as 0,
        // there is still one worker.
        const unsigned workers = std::clamp(cores - 1, 1u, kMaxWorkers);
        // A constructor that throws gets no destructor call, and destroying a thread that was not
        // joined ends the process. The threads already started are therefore stopped and joined
        // here.
        try {
            m_threads.reserve(workers + 1);
            for (unsigned i = 0; i < workers; ++i)
                m_threads.emplace_back([this] { work(); });
            m_threads.emplace_back([this, &roots, sourceFolderCount, subdirectory] {
                walkRoots(roots, sourceFolderCount, subdirectory);
            });
        } catch (...) {
            shutDown();
            throw;
        }
    }

    ~Walk() { shutDown(); }

    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // The next event; a file's once a worker is done with it.
    Event next()
    {
        // A whole batch is swapped over under one lock, and the following calls serve from
        // m_taken. The caller must not call again after the end event: nothing is posted after it
        // and the wait would not return.
        if (m_taken.empty()) {
            std::unique_lock lock(m_mutex);
            m_scanWaits = true;
            m_consumerWake.wait(lock, [this] { return !m_events.empty(); });
            m_scanWaits = false;
            std::swap(m_taken, m_events);
        }
        Event event = std::move(m_taken.front());
        m_taken.pop_front();
        if (event.file) {
            // done and m_scanWaits are sequentially consistent: a worker
            // setting done either is seen here or sees the scan waiting.
            // Rather than sleep, the scan reads files queued behind.
            while (!event.file->done.load()) {
                std::unique_lock lock(m_mutex);
                // A file enters m_jobs together with its event. If the queue is empty and the file
                // is not done, a worker has it already, and only waiting is left.
                if (m_jobs.empty())
                    break;
                std::shared_ptr<SearchedFile> queued = std::move(m_jobs.front());
                m_jobs.pop_front();
                lock.unlock();
                process(*queued, m_scanBuffer);
            }
            if (!event.file->done.load()) {
                std::unique_lock lock(m_mutex);
                m_scanWaits = true;
                m_consumerWake.wait(lock, [&] { return event.file->done.load(); });
                m_scanWaits = false;
            }
            // The old count is compared, so the wake comes when it falls from 256 to 255, the
            // point at which a walk held in postFile may go on.
            if (m_filesAhead.fetch_sub(1) == kWindow) {
                { const std::lock_guard lock(m_mutex); }
                m_walkerWake.notify_one();
            }
        }
        return event;
    }

    // What ended the walk early, if it failed; rethrown by the scan.
    void rethrowFailure() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    static constexpr unsigned kMaxWorkers = 8;
    static constexpr int kWindow = 256;  // files read ahead of the scan
    static constexpr int kBatchFiles = 16;
    static constexpr size_t kBatchEvents = 128;

    // m_stop is set under the mutex so that a worker which has just tested its condition and is
    // about to sleep cannot miss the wake. The joins wait for files being processed; queued ones
    // are marked abandoned by the workers.
    void shutDown()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop.store(true);
        }
        m_walkerWake.notify_all();
        m_workerWake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    bool stopping() const { return m_stop.load(std::memory_order_relaxed) || m_cancelled.load(std::memory_order_relaxed); }

    // Events wait on the walk's thread and go out in batches, so that the
    // threads rarely wake each other.
    void post(Event::Kind kind, std::shared_ptr<SearchedFile> file = {})
    {
        if (file)
            ++m_pendingFiles;
        m_pending.push_back(Event{kind, std::move(file)});
        // A posted file comes with three events (check, entry, file), so a folder of such files is
        // flushed at 16 files, after about 48 events. Entries the filter drops cost two, so 64 of
        // them fill a batch of 128. The end is flushed at once, because no later post would send
        // it.
        if (m_pendingFiles >= kBatchFiles || m_pending.size() >= kBatchEvents || kind == Event::Kind::end)
            flush();
    }

    void flush()
    {
        if (m_pending.empty())
            return;
        bool wakeScan = false;
        {
            // Job and event are queued under one lock, so next does not see a file that no thread
            // can get. m_scanWaits is read under the same lock, so a scan already waiting for
            // events is noticed.
            const std::lock_guard lock(m_mutex);
            for (Event& event : m_pending) {
                if (event.file) {
                    m_jobs.push_back(event.file);
                    ++m_filesAhead;
                }
                m_events.push_back(std::move(event));
            }
            wakeScan = m_scanWaits;
        }
        m_pending.clear();
        if (m_pendingFiles > 1)
            m_workerWake.notify_all();
        else if (m_pendingFiles == 1)
            m_workerWake.notify_one();
        m_pendingFiles = 0;
        if (wakeScan)
            m_consumerWake.notify_one();
    }

    // False once the walk must end: told to stop, or the entry limit reached
    // (the check just posted stops the scan).
    bool postCheck()
    {
        post(Event::Kind::check);
        // With the default limit the walk ends at the check after entry 16000. Scan has counted
        // the same 16000 entries when it reaches that check and stops there.
        return !stopping() && m_walked < m_limits.entries;
    }

    void walkRoots(std::vector<OpenedRoot>& roots, int sourceFolderCount, const QString& subdirectory)
    {
        try {
            for (OpenedRoot& root : roots) {
                if (!postCheck())
                    break;
                const QString prefix = sourceFolderCount >= 2 ? root.displayPath : subdirectory;
                if (!walk(root.handle.fd(), prefix, 0))
                    break;
            }
        } catch (...) {
            // An exception leaving a thread's function would end the process. It is stored before
            // the end event is posted, and the scan reads it only after taking that event.
            m_failure = std::current_exception();
        }
        post(Event::Kind::end);
    }

    // Returns false when the whole walk must end, which each caller passes up; true lets the walk
    // go on with the next sibling, also after a folder that could not be opened.
    bool walk(int dirFd, const QString& prefix, int depth)
    {
        // A root has depth 0, so with the default of 48 the folders at depths 0 to 47 are listed
        // and one at depth 48 counts as skipped.
        if (depth > m_limits.depth - 1) {
            post(Event::Kind::skip);
            return true;
        }
        // Files posted from this folder share this handle, so it can outlast this call while they
        // wait for a worker.
        auto folder = std::make_shared<DirectoryHandle>(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
        if (!folder->isOpen()) {
            post(Event::Kind::skip);
            return true;
        }
        // The stream takes over its descriptor and closes it in closedir, so it needs one of its
        // own. Duplicates share the read position with dirFd, hence the rewind before reading. If
        // fdopendir fails, the copy is still ours to close.
        const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
        DIR* stream = copy < 0 ? nullptr : ::fdopendir(copy);
        if (!stream) {
            if (copy >= 0)
                ::close(copy);
            post(Event::Kind::skip);
            return true;
        }
        struct StreamCloser {
            DIR* stream;
            ~StreamCloser() { ::closedir(stream); }
        } closer{stream};
        ::rewinddir(stream);
        const int streamFd = ::dirfd(stream);

        while (postCheck()) {
            // readdir returns null both at the end and on an error; only errno, cleared
            // beforehand, tells them apart. An error counts as one skipped item and the walk goes
            // on.
            errno = 0;
            const dirent* entry = ::readdir(stream);
            if (!entry) {
                if (errno != 0)
                    post(Event::Kind::skip);
                return true;
            }
            post(Event::Kind::entry);
            ++m_walked;
            const char* rawName = entry->d_name;
            if (!allowsRawEntry(rawName))
                continue;
            // The entry's type as the folder gives it spares a stat of each
            // regular file and folder; the opened file is checked again.
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems do not fill in the type. The lookup does not follow links, so a
            // link is neither file nor folder here and is passed over without counting as skipped.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(streamFd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    post(Event::Kind::skip);
                    continue;
                }
                isFolder = S_ISDIR(st.st_mode);
                if (!isFolder && !S_ISREG(st.st_mode))
                    continue;
                if (!isFolder && st.st_size > m_limits.fileBytes && !filteredOut(rawName)) {
                    post(Event::Kind::skip);
                    continue;
                }
            } else if (!isFolder && entry->d_type != DT_REG) {
                continue;
            }
            if (!isFolder) {
                if (!filteredOut(rawName))
                    postFile(folder, rawName, prefix);
                continue;
            }
            // The entry may have been replaced since it was listed. O_NOFOLLOW and O_DIRECTORY
            // make the open fail if it is now a link or a file.
            DirectoryHandle handle(::openat(streamFd, rawName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_DIRECTORY));
            if (!handle.isOpen()) {
                post(Event::Kind::skip);
                continue;
            }
            const QString name = QString::fromUtf8(rawName);
            if (!walk(handle.fd(), prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name, depth + 1))
                return false;
        }
        return false;
    }

    bool filteredOut(const char* rawName) const
    {
        return m_options.filePattern && ::fnmatch(m_pattern.constData(), rawName, 0) != 0;
    }

    void postFile(const std::shared_ptr<DirectoryHandle>& folder, const char* rawName, const QString& prefix)
    {
        // The flush turns pending files into counted ones, so the loop can test m_filesAhead
        // alone: 250 ahead and 6 pending become 256, and the walk waits until the scan has taken
        // one. The wait is timed because nothing here wakes it when m_cancelled turns true.
        if (m_filesAhead + m_pendingFiles >= kWindow) {
            flush();
            std::unique_lock lock(m_mutex);
            while (m_filesAhead >= kWindow && !stopping())
                m_walkerWake.wait_for(lock, std::chrono::milliseconds(50));
        }
        auto file = std::make_shared<SearchedFile>();
        file->folder = folder;
        file->name = rawName;
        file->prefix = prefix;
        post(Event::Kind::file, std::move(file));
    }

    void work()
    {
        QByteArray buffer;
        for (;;) {
            std::shared_ptr<SearchedFile> file;
            {
                std::unique_lock lock(m_mutex);
                m_workerWake.wait(lock, [this] { return !m_jobs.empty() || m_stop.load(); });
                // The wait also ends on m_stop, but the thread leaves only once the queue is
                // empty; until then process marks the files as abandoned without reading them.
                if (m_jobs.empty())
                    return;
                file = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            process(*file, buffer);
            // Taking the mutex makes this thread wait until a scan that has just tested done is
            // really asleep, so the notify cannot fall between its test and its sleep.
            if (m_scanWaits.load()) {
                { const std::lock_guard lock(m_mutex); }
                m_consumerWake.notify_one();
            }
        }
    }

    void process(SearchedFile& file, QByteArray& buffer)
    {
        if (stopping()) {
            file.outcome = SearchedFile::Outcome::abandoned;
        } else {
            try {
                file.process(m_options, m_limits, m_queryUtf8, buffer, m_cancelled);
            } catch (...) {
                // Kept with the file and rethrown by Scan::take, so a failure surfaces in walk
                // order and on the scan's thread.
                file.failure = std::current_exception();
            }
        }
        // Must come last: the scan reads the outcome, the failure and the matches without a lock
        // once it sees done.
        file.done.store(true);
    }

    const Options& m_options;
    const Limits& m_limits;
    const std::atomic<bool>& m_cancelled;
    QByteArray m_pattern;
    QByteArray m_queryUtf8;
    qint64 m_walked = 0;  // entries, on the walk's thread

    std::mutex m_mutex;
    std::condition_variable m_walkerWake;
    std::condition_variable m_workerWake;
    std::condition_variable m_consumerWake;
    std::deque<Event> m_events;
    std::deque<Event> m_taken;  // the scan's own, taken from m_events
    QByteArray m_scanBuffer;    // for the files the scan reads itself
    std::deque<std::shared_ptr<SearchedFile>> m_jobs;
    std::atomic<int> m_filesAhead{0};  // posted and not yet taken by the scan
    std::atomic<bool> m_scanWaits{false};
    std::vector<Event> m_pending;  // the walk's own, not yet posted
    int m_pendingFiles = 0;
    std::atomic<bool> m_stop{false};
    std::exception_ptr m_failure;  // set on the walk's thread before the end is posted
    std::vector<std::thread> m_threads;
};

// Takes the walk's events in order and keeps the counts, the matches and the
// limit that stopped the search.
class Scan {
public:
    Scan(const Options& options, const Limits& limits, const std::atomic<bool>& cancelled)
        : m_options(options), m_limits(limits), m_cancelled(cancelled), m_deadline(uptime() + limits.seconds)
    {
    }

    // Ends at a check that finds a limit or at the end event. A limit set while taking a file,
    // such as the number of results, takes effect at the check the walk posts after that file.
    void run(Walk& walk)
    {
        for (;;) {
            Event event = walk.next();
            switch (event.kind) {
            case Event::Kind::check:
                if (checkLimit())
                    return;
                break;
            case Event::Kind::entry:
                ++m_entries;
                break;
            case Event::Kind::skip:
                ++m_skipped;
                break;
            case Event::Kind::file:
                take(*event.file);
                break;
            case Event::Kind::end:
                // A walk cut short by cancelling or a failure ends here too.
                throwIfCancelled();
                walk.rethrowFailure();
                return;
            }
        }
    }

    QString report() const
    {
        QStringList parts{QStringLiteral("已检索 %1 个文本文件，返回 %2 处匹配。").arg(m_filesRead).arg(m_matches.size())};
        if (m_limit)
            parts.append(QStringLiteral("搜索达到") + *m_limit + QStringLiteral("。可通过 subdirectory 或更具体的搜索词缩小范围。"));
        if (m_skipped > 0)
            parts.append(QStringLiteral("跳过 %1 个无法读取、过深或过大的项目项。").arg(m_skipped));
        parts.append(m_matches);
        return parts.join(QStringLiteral("\n\n"));
    }

private:
    void throwIfCancelled() const
    {
        if (m_cancelled.load(std::memory_order_relaxed))
            throw Cancelled();
    }

    // The same as testing for at least the limit. A file's bytes are added once it has been read,
    // so the sum can pass the limit by part of the last file.
    bool scanLimitPassed() const { return m_entries > m_limits.entries - 1 || m_bytesRead > m_limits.bytes - 1; }

    // True when the search must stop.
    bool checkLimit() { return !testLimitsBeforeLine(); }

    // The test before every 128th line of a file: false when the file must stop.
    bool testLimitsBeforeLine()
    {
        throwIfCancelled();
        if (uptime() >= m_deadline)
            m_limit = QStringLiteral("时间上限");
        if (scanLimitPassed()) {
            m_limit = QStringLiteral("扫描上限");
            return false;
        }
        return !m_limit.has_value();
    }

    void take(SearchedFile& file)
    {
        using Outcome = SearchedFile::Outcome;
        if (file.failure)
            std::rethrow_exception(file.failure);
        switch (file.outcome) {
        case Outcome::abandoned:
            // m_stop is not set while run is active, so a file that Walk abandoned during the scan
            // means that cancelling was requested, and this call throws.
            throwIfCancelled();
            throw std::logic_error("search file abandoned while the scan goes on");
        case Outcome::skipped:
            ++m_skipped;
            return;
        case Outcome::notText:
            m_bytesRead += file.bytes;
            return;
        case Outcome::text:
            m_bytesRead += file.bytes;
            ++m_filesRead;
            // A file without the query needs no lines: the first line's limit test is all it would do.
            testLimitsBeforeLine();
            return;
        case Outcome::matched:
            m_bytesRead += file.bytes;
            ++m_filesRead;
            takeBlocks(file);
            return;
        }
    }

    void takeBlocks(const SearchedFile& file)
    {
        qsizetype nextTest = 0;
        for (const SearchedFile::Block& block : file.blocks) {
            for (; nextTest <= block.line; nextTest += 128)
                if (!testLimitsBeforeLine())
                    return;
            // At 23000 bytes of 24000 a block of 999 still fits and one of 1000 does not. The
            // block that does not fit is left out and the search ends.
            if (m_outputBytes + block.size >= m_limits.outputBytes) {
                m_limit = QStringLiteral("输出上限");
                return;
            }
            m_matches.append(block.text);
            m_outputBytes += block.size;
            if (m_matches.size() >= m_options.maxResults) {
                m_limit = QStringLiteral("返回数量上限");
                return;
            }
        }
        for (; nextTest < file.lines; nextTest += 128)
            if (!testLimitsBeforeLine())
                return;
    }

    const Options& m_options;
    const Limits& m_limits;
    const std::atomic<bool>& m_cancelled;
    double m_deadline;
    qint64 m_entries = 0;
    qint64 m_bytesRead = 0;
    qint64 m_filesRead = 0;
    qint64 m_skipped = 0;
    qint64 m_outputBytes = 0;
    QStringList m_matches;
    std::optional<QString> m_limit;
};

}  // namespace

DirectoryHandle openDirectory(const QString& path, const QStringList& components)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    DirectoryHandle current(::open(QFile::encodeName(path).constData(), flags));
    if (!current.isOpen())
        throw WorkspaceError(QStringLiteral("无法打开项目目录 ") + path + QStringLiteral("。"));
    // Each component is opened relative to the folder already held, so renaming a parent in the
    // meantime does not redirect the later steps. O_NOFOLLOW covers just the last component of a
    // path, hence one open for each.
    for (const QString& component : components) {
        DirectoryHandle next(::openat(current.fd(), QFile::encodeName(component).constData(), flags));
        if (!next.isOpen())
            throw WorkspaceError(QStringLiteral("项目子目录不存在、是符号链接或无法访问。"));
        current = std::move(next);
    }
    return current;
}

std::optional<QString> scan(const Options& options, std::vector<OpenedRoot>& roots, int sourceFolderCount,
                            const QString& subdirectory, const QStringList& failedRoots,
                            const std::atomic<bool>& cancelled, const Limits& limits)
{
    Scan state(options, limits, cancelled);
    try {
        // state is made first, so its deadline also covers starting the threads. Walk lives only
        // inside the try block: its destructor has joined the threads before the report is built
        // or an error leaves this function.
        Walk walk(options, limits, roots, sourceFolderCount, subdirectory, cancelled);
        state.run(walk);
    } catch (const Cancelled&) {
        return std::nullopt;
    }
    QString result = state.report();
    if (!failedRoots.isEmpty())
        result += QStringLiteral("\n无法检索以下目录：\n") + failedRoots.join(QLatin1Char('\n'));
    return result;
}

}  // namespace ProjectSearch
