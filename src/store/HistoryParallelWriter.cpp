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
        bytes += 320 + message.text.size() + (message.requestText ? message.requestText->size() : 0);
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

// Consecutive records cut where their estimated bytes reach chunkBytes.
template <typename Record>
void addSizedChunks(std::vector<Chunk>& chunks, bool runs, const QList<Record>& records, qsizetype chunkBytes)
{
    Chunk chunk{runs, 0, 0, 0};
    for (qsizetype i = 0; i < records.size(); ++i) {
        chunk.bytes += estimatedBytes(records[i]);
        ++chunk.count;
        if (chunk.bytes >= chunkBytes) {
            chunks.push_back(chunk);
            chunk = {runs, i + 1, 0, 0};
        }
    }
    if (chunk.count > 0)
        chunks.push_back(chunk);
}

QByteArray encodeChunk(const History& history, const Chunk& chunk, QByteArray buffer = {})
{
    return chunk.runs ? historyjsonwriter::encodeRuns(history.runs, chunk.from, chunk.count, std::move(buffer))
                      : historyjsonwriter::encodeConversations(history.conversations, chunk.from, chunk.count,
                                                               std::move(buffer));
}

// Chunks written by helper threads in order into a few buffers, each taken
// by the caller once ready and then handed back for a later chunk. Helpers
// run at most as many chunks ahead of the caller as there are buffers.
class ChunkPipeline {
public:
    ChunkPipeline(const History& history, std::vector<Chunk> chunks, int helpers)
        : m_history(history), m_chunks(std::move(chunks)), m_slots(m_chunks.size()),
          m_budget(size_t(helpers) * 2 + 2)
    {
        for (int i = 0; i < helpers && size_t(i) < m_chunks.size(); ++i) {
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

    // Waits for the chunk, hands its bytes to use, then takes its buffer back.
    void take(size_t index, const historyjsonwriter::PieceUse& use)
    {
        Slot& slot = m_slots[index];
        if (m_threads.empty()) {
            encodeInto(slot, index, QByteArray());
        } else {
            std::unique_lock guard(m_lock);
            m_ready.wait(guard, [&] { return slot.done; });
        }
        if (slot.failed)
            throw ChunkFailed();
        use(slot.bytes);
        QByteArray buffer = std::move(slot.bytes);
        std::lock_guard guard(m_lock);
        m_free.push_back(std::move(buffer));
        m_room.notify_one();
    }

private:
    struct Slot {
        QByteArray bytes;
        bool done = false;
        bool failed = false;
    };

    void encodeInto(Slot& slot, size_t index, QByteArray buffer)
    {
        const Chunk& chunk = m_chunks[index];
        try {
            if (buffer.capacity() < chunk.bytes)
                buffer.reserve(chunk.bytes + chunk.bytes / 4);
            slot.bytes = encodeChunk(m_history, chunk, std::move(buffer));
        } catch (...) {
            slot.failed = true;
        }
        slot.done = true;
    }

    void work()
    {
        for (;;) {
            QByteArray buffer;
            size_t index = 0;
            {
                // A buffer first, then the next chunk: chunks are claimed in
                // order, so every earlier one is being written and hands its
                // buffer back.
                std::unique_lock guard(m_lock);
                m_room.wait(guard, [&] { return m_stop || m_next >= m_chunks.size() || !m_free.empty() || m_made < m_budget; });
                if (m_stop || m_next >= m_chunks.size())
                    return;
                if (!m_free.empty()) {
                    buffer = std::move(m_free.back());
                    m_free.pop_back();
                } else {
                    ++m_made;
                }
                index = m_next++;
            }
            Slot written;
            encodeInto(written, index, std::move(buffer));
            {
                std::lock_guard guard(m_lock);
                m_slots[index] = std::move(written);
            }
            m_ready.notify_all();
        }
    }

    const History& m_history;
    const std::vector<Chunk> m_chunks;
    std::vector<Slot> m_slots;
    const size_t m_budget;  // buffers at most
    std::mutex m_lock;  // guards m_slots' written ones, m_free, m_made, m_next, m_stop
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::vector<QByteArray> m_free;
    size_t m_made = 0;
    size_t m_next = 0;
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
    std::vector<Chunk> chunks;
    if (chunkBytes <= 0)
        chunkBytes = kChunkBytes;
    addSizedChunks(chunks, false, history.conversations, chunkBytes);
    const auto conversationChunks = qsizetype(chunks.size());
    addSizedChunks(chunks, true, history.runs, chunkBytes);
    const qsizetype runChunks = qsizetype(chunks.size()) - conversationChunks;
    ChunkPipeline pipeline(history, std::move(chunks), threads);
    historyjsonwriter::encodeTo(
        history, conversationChunks, runChunks,
        [&](bool runs, qsizetype index, const historyjsonwriter::PieceUse& use) {
            pipeline.take(size_t(runs ? conversationChunks + index : index), use);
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
