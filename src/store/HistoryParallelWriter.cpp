#include "store/HistoryParallelWriter.h"

#include "store/HistoryJsonWriter.h"
#include "store/HugePageBuffer.h"
#include "store/ParallelIndexes.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace historyparallelwriter {

namespace {

constexpr qsizetype kSmallHistory = 64;  // records written on one thread

struct Chunk {
    bool runs = false;
    qsizetype from = 0;
    qsizetype count = 0;
};

void addChunks(std::vector<Chunk>& chunks, bool runs, qsizetype size, qsizetype pieces)
{
    const qsizetype step = std::max<qsizetype>(1, (size + pieces - 1) / pieces);
    for (qsizetype from = 0; from < size; from += step)
        chunks.push_back({runs, from, std::min(step, size - from)});
}

std::vector<Chunk> chunksOf(const History& history, int threads)
{
    std::vector<Chunk> chunks;
    // Conversations are the bulk and vary in size: several chunks per thread.
    addChunks(chunks, false, history.conversations.size(), qsizetype(threads) * 4);
    addChunks(chunks, true, history.runs.size(), qsizetype(threads) * 2);
    return chunks;
}

QByteArray encodeChunk(const History& history, const Chunk& chunk)
{
    return chunk.runs ? historyjsonwriter::encodeRuns(history.runs, chunk.from, chunk.count)
                      : historyjsonwriter::encodeConversations(history.conversations, chunk.from, chunk.count);
}

// Chunks written by helper threads in order, each taken by the caller once ready.
class ChunkQueue {
public:
    ChunkQueue(const History& history, std::vector<Chunk> chunks, int helpers)
        : m_history(history), m_chunks(std::move(chunks)), m_slots(m_chunks.size())
    {
        for (int i = 0; i < helpers && size_t(i) < m_chunks.size(); ++i) {
            try {
                m_threads.emplace_back([this] { work(); });
            } catch (...) {
                break;  // no more threads: the ones started (or the caller) do the work
            }
        }
    }

    ~ChunkQueue()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // The chunk's bytes, once written; its slot is emptied.
    QByteArray take(size_t index)
    {
        if (m_threads.empty())
            work();
        std::unique_lock guard(m_lock);
        m_ready.wait(guard, [&] { return m_slots[index].done; });
        if (m_slots[index].failed)
            throw ChunkFailed();
        return std::move(m_slots[index].bytes);
    }

private:
    struct Slot {
        QByteArray bytes;
        bool done = false;
        bool failed = false;
    };

    void work()
    {
        for (size_t i = m_next++; i < m_chunks.size() && !m_stop; i = m_next++) {
            QByteArray bytes;
            bool failed = false;
            try {
                bytes = encodeChunk(m_history, m_chunks[i]);
            } catch (...) {
                failed = true;
            }
            {
                std::lock_guard guard(m_lock);
                m_slots[i].bytes = std::move(bytes);
                m_slots[i].failed = failed;
                m_slots[i].done = true;
            }
            m_ready.notify_all();
        }
    }

    const History& m_history;
    const std::vector<Chunk> m_chunks;
    std::vector<Slot> m_slots;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::vector<std::thread> m_threads;
};

}  // namespace

void encodeTo(const History& history, const historyjsonwriter::Sink& sink, int threads)
{
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    if (threads <= 1 || history.conversations.size() + history.runs.size() < kSmallHistory) {
        const QByteArray bytes = historyjsonwriter::encode(history);
        sink(bytes);
        return;
    }
    std::vector<Chunk> chunks = chunksOf(history, threads);
    qsizetype conversationChunks = 0;
    for (const Chunk& chunk : chunks)
        conversationChunks += chunk.runs ? 0 : 1;
    const qsizetype runChunks = qsizetype(chunks.size()) - conversationChunks;
    ChunkQueue queue(history, std::move(chunks), threads);
    historyjsonwriter::encodeTo(
        history, conversationChunks, runChunks,
        [&](bool runs, qsizetype index) { return queue.take(size_t(runs ? conversationChunks + index : index)); },
        sink);
}

QByteArray encode(const History& history, int threads)
{
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    if (threads <= 1 || history.conversations.size() + history.runs.size() < kSmallHistory)
        return historyjsonwriter::encode(history);

    const std::vector<Chunk> chunks = chunksOf(history, threads);
    std::vector<QByteArray> pieces(chunks.size());
    std::atomic<bool> failed{false};
    parallelindexes::forEach(chunks.size(), threads, [&](size_t at) {
        const Chunk& chunk = chunks[at];
        try {
            pieces[at] = encodeChunk(history, chunk);
        } catch (...) {
            failed = true;
        }
    });
    // Anything thrown in a chunk (out of memory) is met again, on this
    // thread, by the single writer.
    if (failed)
        return historyjsonwriter::encode(history);

    QList<QByteArray> conversations;
    QList<QByteArray> runs;
    qsizetype listBytes = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        (chunks[i].runs ? runs : conversations).append(std::move(pieces[i]));
        listBytes += (chunks[i].runs ? runs : conversations).last().size();
    }
    // The lists and room for the rest of the root.
    QByteArray buffer;
    buffer.reserve(listBytes + (qsizetype(1) << 20));
    hugepagebuffer::advise(buffer);
    return historyjsonwriter::encode(history, conversations, runs, std::move(buffer));
}

}  // namespace historyparallelwriter
