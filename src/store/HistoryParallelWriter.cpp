#include "store/HistoryParallelWriter.h"

#include "store/HistoryJsonWriter.h"
#include "store/HugePageBuffer.h"
#include "store/ParallelIndexes.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace historyparallelwriter {

namespace {

constexpr qsizetype kSmallHistory = 64;  // records written on one thread
// Bytes a streamed chunk aims at: small enough that the file's write starts
// at once and a few buffers, reused, carry the whole history.
constexpr qsizetype kChunkBytes = qsizetype(256) << 10;

struct Chunk {
    bool runs = false;
    qsizetype from = 0;
    qsizetype count = 0;
    qsizetype bytes = 0;  // estimated
};

void addChunks(std::vector<Chunk>& chunks, bool runs, qsizetype size, qsizetype pieces)
{
    const qsizetype step = std::max<qsizetype>(1, (size + pieces - 1) / pieces);
    for (qsizetype from = 0; from < size; from += step)
        chunks.push_back({runs, from, std::min(step, size - from), 0});
}

std::vector<Chunk> chunksOf(const History& history, int threads)
{
    std::vector<Chunk> chunks;
    // Conversations are the bulk and vary in size: several chunks per thread.
    addChunks(chunks, false, history.conversations.size(), qsizetype(threads) * 4);
    addChunks(chunks, true, history.runs.size(), qsizetype(threads) * 2);
    return chunks;
}

// A record's bytes as written, roughly: its texts and a share per field.
qsizetype estimatedBytes(const Conversation& conversation)
{
    qsizetype bytes = 512;
    for (const Message& message : conversation.messages)
        bytes += 320 + message.text.heldBytes() + (message.requestText ? message.requestText->size() : 0);
    return bytes;
}

qsizetype estimatedBytes(const Run& run)
{
    qsizetype bytes = 1024 + (run.thought ? run.thought->size() : 0);
    for (const ChatOperation& operation : run.operations.value_or(QList<ChatOperation>())) {
        bytes += 512 + operation.detail.size() + (operation.outputPreview ? operation.outputPreview->size() : 0);
        if (const auto& preview = operation.codePreview) {
            // A packed text is about half its size.
            bytes += 2 * (preview->content.heldBytes() + (preview->oldText ? preview->oldText->heldBytes() : 0)
                          + (preview->newText ? preview->newText->heldBytes() : 0));
        }
    }
    return bytes;
}

// The records from `from` on, up to where their estimated bytes reach chunkBytes.
template <typename Record>
Chunk nextChunk(bool runs, const QList<Record>& records, qsizetype from, qsizetype chunkBytes)
{
    Chunk chunk{runs, from, 0, 0};
    for (qsizetype i = from; i < records.size() && chunk.bytes < chunkBytes; ++i) {
        chunk.bytes += estimatedBytes(records[i]);
        ++chunk.count;
    }
    return chunk;
}

QByteArray encodeChunk(const History& history, const Chunk& chunk, QByteArray buffer = {})
{
    return chunk.runs ? historyjsonwriter::encodeRuns(history.runs, chunk.from, chunk.count, std::move(buffer))
                      : historyjsonwriter::encodeConversations(history.conversations, chunk.from, chunk.count,
                                                               std::move(buffer));
}

// Chunks cut as they are claimed (so the first is written at once) and
// written by helper threads in order into a few buffers; the caller takes
// each once ready and then hands its buffer back for a later chunk. Helpers
// run at most as many chunks ahead of the caller as there are buffers.
class ChunkPipeline {
public:
    ChunkPipeline(const History& history, qsizetype chunkBytes, int helpers)
        : m_history(history), m_chunkBytes(chunkBytes), m_budget(size_t(helpers) * 2 + 2)
    {
        for (int i = 0; i < helpers; ++i) {
            try {
                m_threads.emplace_back([this] { work(); });
            } catch (...) {
                break;  // no more threads: the ones started (or the caller) do the work
            }
        }
    }

    ~ChunkPipeline()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_room.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // Waits for the index-th chunk of the conversations or the runs, hands
    // its bytes to use, then takes its buffer back. False when the list has
    // no such chunk.
    bool take(bool runs, qsizetype index, const historyjsonwriter::PieceUse& use)
    {
        std::unique_lock guard(m_lock);
        size_t at = 0;
        for (;;) {
            const Where where = locate(runs, index, at);
            if (where == Where::none)
                return false;
            if (where == Where::planned && m_slots[at].done)
                break;
            if (m_threads.empty()) {
                guard.unlock();
                step();
                guard.lock();
            } else {
                m_ready.wait(guard);
            }
        }
        Slot& slot = m_slots[at];
        guard.unlock();
        if (slot.failed)
            throw ChunkFailed();
        use(slot.bytes);
        QByteArray buffer = std::move(slot.bytes);
        guard.lock();
        m_free.push_back(std::move(buffer));
        guard.unlock();
        m_room.notify_one();
        return true;
    }

private:
    struct Slot {
        QByteArray bytes;
        bool done = false;
        bool failed = false;
    };
    enum class Where { planned, unknown, none };

    // Under the lock: where the chunk stands, and its slot when planned.
    Where locate(bool runs, qsizetype index, size_t& at) const
    {
        if (!runs) {
            if (m_conversationChunks >= 0 && index >= m_conversationChunks)
                return Where::none;
            at = size_t(index);
        } else {
            if (m_conversationChunks < 0)
                return Where::unknown;
            at = size_t(m_conversationChunks + index);
        }
        if (at < m_slots.size())
            return Where::planned;
        return m_allPlanned ? Where::none : Where::unknown;
    }

    // Under the lock: the next chunk cut, and a slot made for it.
    bool plan(Chunk& chunk)
    {
        if (m_conversationChunks < 0) {
            if (m_nextRecord < m_history.conversations.size()) {
                chunk = nextChunk(false, m_history.conversations, m_nextRecord, m_chunkBytes);
                m_nextRecord += chunk.count;
                m_slots.emplace_back();
                return true;
            }
            m_conversationChunks = qsizetype(m_slots.size());
            m_nextRecord = 0;
        }
        if (m_nextRecord < m_history.runs.size()) {
            chunk = nextChunk(true, m_history.runs, m_nextRecord, m_chunkBytes);
            m_nextRecord += chunk.count;
            m_slots.emplace_back();
            return true;
        }
        m_allPlanned = true;
        return false;
    }

    // Claims a buffer and the next chunk, and writes it. False when there
    // is nothing left, or on stopping.
    bool step()
    {
        QByteArray buffer;
        Chunk chunk;
        size_t index = 0;
        {
            // A buffer first, then the next chunk: chunks are claimed in
            // order, so every earlier one is being written and hands its
            // buffer back.
            std::unique_lock guard(m_lock);
            m_room.wait(guard, [&] { return m_stop || m_allPlanned || !m_free.empty() || m_made < m_budget; });
            if (m_stop || m_allPlanned)
                return false;
            const bool conversationsKnown = m_conversationChunks >= 0;
            const bool planned = plan(chunk);
            if (conversationsKnown != (m_conversationChunks >= 0) || !planned)
                m_ready.notify_all();  // the caller may wait to learn where a list ends
            if (!planned)
                return false;
            index = m_slots.size() - 1;
            if (!m_free.empty()) {
                buffer = std::move(m_free.back());
                m_free.pop_back();
            } else {
                ++m_made;
            }
        }
        Slot written;
        try {
            if (buffer.capacity() < chunk.bytes)
                buffer.reserve(chunk.bytes + chunk.bytes / 4);
            written.bytes = encodeChunk(m_history, chunk, std::move(buffer));
        } catch (...) {
            written.failed = true;
        }
        written.done = true;
        {
            std::lock_guard guard(m_lock);
            m_slots[index] = std::move(written);
        }
        m_ready.notify_all();
        return true;
    }

    void work()
    {
        while (step()) {
        }
    }

    const History& m_history;
    const qsizetype m_chunkBytes;
    const size_t m_budget;  // buffers at most
    // Guards the rest. A slot's bytes are the caller's once it is done.
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<Slot> m_slots;  // one per chunk cut, in order; elements stay put
    qsizetype m_conversationChunks = -1;  // known once every conversation is in a chunk
    qsizetype m_nextRecord = 0;
    bool m_allPlanned = false;
    std::vector<QByteArray> m_free;
    size_t m_made = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace

void encodeTo(const History& history, const historyjsonwriter::Sink& sink, int threads, qsizetype chunkBytes)
{
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    if (threads <= 1 || history.conversations.size() + history.runs.size() < kSmallHistory) {
        const QByteArray bytes = historyjsonwriter::encode(history);
        sink(bytes);
        return;
    }
    ChunkPipeline pipeline(history, chunkBytes > 0 ? chunkBytes : kChunkBytes, threads);
    historyjsonwriter::encodeTo(
        history,
        [&](bool runs, qsizetype index, const historyjsonwriter::PieceUse& use) {
            return pipeline.take(runs, index, use);
        },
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
