#include "store/HistoryDiskWriter.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "base/PrivateFolders.h"
#include "platform/FreedMemory.h"
#include "store/HistoryDocument.h"
#include "store/HistoryJsonWriter.h"
#include "store/HistoryParallelWriter.h"
#include "store/LostOperationsCopy.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <sys/stat.h>

namespace {

// The default store: the file written while the history is still being
// encoded; should a chunk fail, the whole is encoded on this thread instead.
// keep runs once the history is encoded, before the file is replaced.
void streamedStore(const QString& path, const History& snapshot, const std::function<void()>& keep)
{
    try {
        atomicfile::write(
            path,
            [&](const atomicfile::Sink& sink) {
                historyparallelwriter::encodeTo(snapshot, sink);
                keep();
            },
            {.mode = 0600, .ownFile = true});
    } catch (const historyparallelwriter::ChunkFailed&) {
        const QByteArray bytes = historyjsonwriter::encode(snapshot);
        keep();
        atomicfile::write(path, bytes, {.mode = 0600, .ownFile = true});
    }
}

}  // namespace

std::optional<QString> HistoryWrite::error() const
{
    std::lock_guard guard(m_errorLock);
    return m_error;
}

HistoryDiskWriter::HistoryDiskWriter(Store store) : m_store(std::move(store))
{
    m_thread = std::thread([this] { run(); });
}

HistoryDiskWriter::~HistoryDiskWriter()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

HistoryDiskWriter& HistoryDiskWriter::shared()
{
    static HistoryDiskWriter writer;
    return writer;
}

QString HistoryDiskWriter::standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::shared_ptr<HistoryWrite> HistoryDiskWriter::submit(History snapshot, const QString& path, bool coalesce,
                                                        ErrorHandler onError, KeptCopyHandler onKeptCopy)
{
    const QString key = standardized(path);
    std::unique_lock guard(m_lock);
    const auto found = m_latest.constFind(key);
    if (found != m_latest.constEnd() && found.value()->m_acceptsUpdates) {
        const std::shared_ptr<HistoryWrite> write = found.value();
        std::swap(write->m_snapshot, snapshot);
        write->m_acceptsUpdates = coalesce;
        guard.unlock();  // the replaced snapshot is freed outside the lock
        return write;
    }
    std::shared_ptr<HistoryWrite> write(new HistoryWrite);
    write->m_snapshot = std::move(snapshot);
    write->m_acceptsUpdates = coalesce;
    write->m_onError = std::move(onError);
    write->m_onKeptCopy = std::move(onKeptCopy);
    write->m_future = write->m_promise.future();
    write->m_promise.start();
    m_latest.insert(key, write);
    m_queue.push_back({write, key});
    m_wake.notify_one();
    return write;
}

void HistoryDiskWriter::write(History snapshot, const QString& path)
{
    const auto write = submit(std::move(snapshot), path, false);
    write->wait();
    if (const auto error = write->error())
        throw HistoryWriteError(*error);
}

std::shared_ptr<HistoryWrite> HistoryDiskWriter::pending(const QString& path)
{
    std::lock_guard guard(m_lock);
    return m_latest.value(standardized(path));
}

void HistoryDiskWriter::flush(const QString& path)
{
    if (const auto write = pending(path))
        write->wait();
}

QCoro::Task<> HistoryDiskWriter::flushed(QString path)
{
    if (const auto write = pending(path))
        co_await write->finished();
}

void HistoryDiskWriter::run()
{
    std::optional<std::chrono::steady_clock::time_point> lastGiveBack;
    for (;;) {
        Job job;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;  // stopping, and every queued write is done
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        perform(job);
        // The encode's buffers and the snapshot's last copies go back to the
        // system once no write is waiting. The trim walks the heap under the
        // allocator's locks, so a run of quick saves trims at most every 5 s.
        bool idle = false;
        {
            std::lock_guard guard(m_lock);
            idle = m_queue.empty();
        }
        const auto now = std::chrono::steady_clock::now();
        if (idle && (!lastGiveBack || now - *lastGiveBack >= std::chrono::seconds(5))) {
            freedmemory::giveBack();
            lastGiveBack = now;
        }
    }
}

void HistoryDiskWriter::perform(const Job& job)
{
    HistoryWrite& write = *job.write;
    History snapshot;
    {
        std::lock_guard guard(m_lock);
        write.m_acceptsUpdates = false;
        snapshot = std::move(write.m_snapshot);
        write.m_snapshot = History();
    }

    std::optional<QString> failure;
    // Operations of the snapshot that could not be read back are held by a
    // copy of the file it replaces.
    std::optional<lostoperationscopy::Kept> keptCopy;
    const auto keep = [&] {
        if (!keptCopy)
            keptCopy = lostoperationscopy::keep(snapshot, job.path, QDateTime::currentDateTimeUtc());
    };
    try {
        privatefolders::make(QFileInfo(job.path).absolutePath());
        if (m_store) {
            const QByteArray bytes = historydocument::encode(snapshot);
            keep();
            m_store(job.path, bytes);
        } else {
            streamedStore(job.path, snapshot, keep);
        }
    } catch (const FileError& error) {
        failure = QString::fromStdString(error.what());
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    if (keptCopy && !failure)
        lostoperationscopy::kept(*keptCopy);
    else if (keptCopy && keptCopy->copy)
        QFile::remove(*keptCopy->copy);  // the file is still there; the next save keeps it
    snapshot = History();

    if (failure) {
        {
            std::lock_guard guard(write.m_errorLock);
            write.m_error = failure;
        }
        if (write.m_onError)
            write.m_onError(*failure);
    } else if (keptCopy && keptCopy->copy && write.m_onKeptCopy) {
        write.m_onKeptCopy(*keptCopy->copy);
    }

    std::lock_guard guard(m_lock);
    const auto found = m_latest.constFind(job.path);
    if (found != m_latest.constEnd() && found.value() == job.write)
        m_latest.erase(found);
    write.m_promise.finish();
}
