#pragma once

#include "store/History.h"
#include "store/HistoryWriteError.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class HistoryDiskWriter;

// One queued write of a history file, shared by the writer and every caller
// whose snapshot it carries.
class HistoryWrite {
public:
    // Settles when the write has ended, with or without success.
    QFuture<void> finished() const { return m_future; }
    bool isFinished() const { return m_future.isFinished(); }
    // The failure, once finished; nothing on success.
    std::optional<QString> error() const;
    // Blocks until finished. Not for the main thread of the app.
    void wait() const { QFuture<void>(m_future).waitForFinished(); }

private:
    friend class HistoryDiskWriter;
    HistoryWrite() = default;

    // Guarded by the writer's lock.
    History m_snapshot;
    bool m_acceptsUpdates = false;

    std::function<void(const QString&)> m_onError;
    std::function<void(const QString&)> m_onKeptCopy;
    QPromise<void> m_promise;
    QFuture<void> m_future;
    mutable std::mutex m_errorLock;
    std::optional<QString> m_error;
};

// The single serial writer of history files. Writes run one at a time, in
// submission order, on the writer's own thread: encode, then an atomic
// whole-file write with fsync. A queued write that was submitted with
// coalescing and has not started takes the snapshot of any later submission
// for the same file instead of a second write being queued.
class HistoryDiskWriter {
public:
    // Puts encoded bytes at a path; throws on failure. By default the file is
    // written atomically as the history is encoded.
    using Store = std::function<void(const QString& path, const QByteArray& bytes)>;
    using ErrorHandler = std::function<void(const QString& description)>;
    using KeptCopyHandler = std::function<void(const QString& copy)>;

    explicit HistoryDiskWriter(Store store = {});
    ~HistoryDiskWriter();  // finishes the queued writes first
    HistoryDiskWriter(const HistoryDiskWriter&) = delete;
    HistoryDiskWriter& operator=(const HistoryDiskWriter&) = delete;

    static HistoryDiskWriter& shared();

    // Never blocks beyond the lock. onError runs on the writer's thread when
    // the write fails; onKeptCopy when it kept the file it replaced aside,
    // since that holds operations the history lost (see lostoperationscopy).
    // The result may be an earlier write of the same file.
    std::shared_ptr<HistoryWrite> submit(History snapshot, const QString& path, bool coalesce,
                                         ErrorHandler onError = {}, KeptCopyHandler onKeptCopy = {});
    // Submits without coalescing and waits; throws HistoryWriteError. Blocks:
    // for tools, tests and command-line modes, not the app's main thread.
    void write(History snapshot, const QString& path);
    // Waits until the newest write submitted for path has ended (blocking / awaited).
    void flush(const QString& path);
    QCoro::Task<> flushed(QString path);

    // "." and ".." removed, absolute: the key of a file.
    static QString standardized(const QString& path);

private:
    struct Job {
        std::shared_ptr<HistoryWrite> write;
        QString path;
    };
    void run();
    void perform(const Job& job);
    std::shared_ptr<HistoryWrite> pending(const QString& path);

    Store m_store;
    std::mutex m_lock;  // guards m_latest, m_queue and the snapshot fields of pending writes
    std::condition_variable m_wake;
    QHash<QString, std::shared_ptr<HistoryWrite>> m_latest;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};
