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
    qsizetype units = 0;
    qsizetype bytes = 0;  // estimated
};

void addChunks(std::vector<Chunk>& chunks, bool runs, qsizetype size, qsizetype pieces)
{
    const qsizetype step = std::max<qsizetype>(1, (size + pieces - 1) / pieces);
    for (qsizetype from = 0; from < size; from += step)
        chunks.push_back({runs, from, std::min(step, size - from), 0, 0});
}

std::vector<Chunk> chunksOf(const History& history, int threads)
{
    std::vector<Chunk> chunks;
    // Conversations are the bulk and vary in size: several chunks per thread.
    addChunks(chunks, false, history.conversations.size(), qsizetype(threads) * 4);
    addChunks(chunks, true, history.runs.size(), qsizetype(threads) * 2);
    return chunks;
}

// A record's size in units read from the record alone, without following
// its texts: a conversation's messages, a run's operations, and one for the
// record itself. The bytes per unit are learned from the chunks written.
qsizetype unitsOf(const Conversation& conversation)
{
    return 1 + conversation.messages.size();
}

qsizetype unitsOf(const Run& run)
{
    // Operations not decoded yet are weighed by their bytes, not decoded for it.
    if (const qsizetype bytes = run.operations.undecodedBytes())
        return 1 + bytes / 512;
    return 1 + (run.operations ? run.operations->size() : 0);
}

// Bytes per unit until a chunk of the list has been written.
constexpr qsizetype kFirstUnitBytes[2] = {640, 2048};

// The records from `from` on, up to where their estimated bytes reach chunkBytes.
template <typename Record>
Chunk nextChunk(bool runs, const QList<Record>& records, qsizetype from, qsizetype chunkBytes, qsizetype unitBytes)
{
    Chunk chunk{runs, from, 0, 0, 0};
    for (qsizetype i = from; i < records.size() && chunk.units * unitBytes < chunkBytes; ++i) {
        chunk.units += unitsOf(records[i]);
        ++chunk.count;
    }
    chunk.bytes = chunk.units * unitBytes;
    return chunk;
}

QByteArray encodeChunk(const History& history, const Chunk& chunk, QByteArray buffer = {})
{
    return chunk.runs ? historyjsonwriter::encodeRuns(history.runs, chunk.from, chunk.count, std::move(buffer))
                      : historyjsonwriter::encodeConversations(history.conversations, chunk.from, chunk.count,
                                                               std::move(buffer));
}

// Chunks cut as they are claimed (so the first is written at once) and
// written in order into a few buffers by helper threads, and by the caller
// whenever the chunk it needs next is not ready; the caller takes each once
// ready and then hands its buffer back for a later chunk. Helpers run at
// most as many chunks ahead of the caller as there are buffers.
//
// Waking a thread costs the waker far more than a chunk's handing over, so
// the caller wakes no helper per chunk: helpers start one another, a helper
// woken for free buffers wakes the next while more are free, and the caller
// wakes one only once a few buffers are free.
class ChunkPipeline {
public:
    ChunkPipeline(const History& history, qsizetype chunkBytes, int helpers)
        : m_history(history),
          m_chunkBytes(chunkBytes),
          m_helpers(size_t(std::max(helpers, 0))),
          m_budget(m_helpers * 2 + 2),
          m_wakeAt(std::max<size_t>(1, m_budget / 4))
    {
        startHelper();
    }

    ~ChunkPipeline()
    {
        std::unique_lock guard(m_lock);
        m_stop = true;
        m_settled.wait(guard, [this] { return m_starting == 0; });
        guard.unlock();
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
            // Rather than sleep, the caller writes the next chunk itself (the
            // one it needs, when that is not planned yet: then every buffer
            // is free), and wakes a helper should they sleep meanwhile.
            if (!m_allPlanned && hasRoom()) {
                claimAndWrite(guard, wakeHelper());
                continue;
            }
            m_awaited = at;
            m_waiting = true;
            m_ready.wait(guard);
            m_waiting = false;
        }
        Slot& slot = m_slots[at];
        guard.unlock();
        if (slot.failed)
            throw ChunkFailed();
        use(slot.bytes);
        QByteArray buffer = std::move(slot.bytes);
        guard.lock();
        m_free.push_back(std::move(buffer));
        const bool wake = m_free.size() >= m_wakeAt && wakeHelper();
        guard.unlock();
        if (wake)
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

    bool hasRoom() const { return !m_free.empty() || m_made < m_budget; }

    // Under the lock: whether to wake a sleeping helper, one wake at a time.
    bool wakeHelper()
    {
        if (m_sleepers == 0 || m_wakeSent)
            return false;
        m_wakeSent = true;
        return true;
    }

    // Starts a helper unless all are started; each starts more.
    void startHelper()
    {
        {
            std::lock_guard guard(m_lock);
            if (m_stop || m_allPlanned || m_threads.size() + m_starting >= m_helpers)
                return;
            ++m_starting;
        }
        std::thread thread;
        try {
            thread = std::thread([this] {
                // Two each, so that all are running after a few starts in turn.
                startHelper();
                startHelper();
                work();
            });
        } catch (...) {
            // No more threads: the ones started and the caller do the work.
        }
        std::lock_guard guard(m_lock);
        if (thread.joinable())
            m_threads.push_back(std::move(thread));
        if (--m_starting == 0 && m_stop)
            m_settled.notify_all();
    }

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

    qsizetype unitBytes(bool runs) const
    {
        const int list = runs ? 1 : 0;
        return m_units[list] > 0 ? std::max<qsizetype>(1, m_writtenBytes[list] / m_units[list]) : kFirstUnitBytes[list];
    }

    // Under the lock: the next chunk cut, and a slot made for it.
    bool plan(Chunk& chunk)
    {
        if (m_conversationChunks < 0) {
            if (m_nextRecord < m_history.conversations.size()) {
                chunk = nextChunk(false, m_history.conversations, m_nextRecord, m_chunkBytes, unitBytes(false));
                m_nextRecord += chunk.count;
                m_slots.emplace_back();
                return true;
            }
            m_conversationChunks = qsizetype(m_slots.size());
            m_nextRecord = 0;
        }
        if (m_nextRecord < m_history.runs.size()) {
            chunk = nextChunk(true, m_history.runs, m_nextRecord, m_chunkBytes, unitBytes(true));
            m_nextRecord += chunk.count;
            m_slots.emplace_back();
            return true;
        }
        m_allPlanned = true;
        return false;
    }

    // With the lock held and room for a buffer: claims the next chunk and a
    // buffer, writes the chunk without the lock, and files it; wakes a
    // sleeping helper first when told to. False when every chunk is claimed.
    bool claimAndWrite(std::unique_lock<std::mutex>& guard, bool wake)
    {
        Chunk chunk;
        if (!plan(chunk)) {
            guard.unlock();
            if (wake)
                m_room.notify_one();  // it finds the end, and the next sleeper with it
            guard.lock();
            return false;
        }
        const size_t index = m_slots.size() - 1;
        QByteArray buffer;
        if (!m_free.empty()) {
            buffer = std::move(m_free.back());
            m_free.pop_back();
        } else {
            ++m_made;
        }
        guard.unlock();
        if (wake)
            m_room.notify_one();
        Slot written;
        try {
            if (buffer.capacity() < chunk.bytes)
                buffer.reserve(chunk.bytes + chunk.bytes / 4);
            written.bytes = encodeChunk(m_history, chunk, std::move(buffer));
        } catch (...) {
            written.failed = true;
        }
        written.done = true;
        const qsizetype size = written.bytes.size();
        guard.lock();
        m_slots[index] = std::move(written);
        const int list = chunk.runs ? 1 : 0;
        m_writtenBytes[list] += size;
        m_units[list] += chunk.units;
        if (m_waiting && m_awaited == index)
            m_ready.notify_one();
        return true;
    }

    // A helper's turn: waits for a free buffer, then writes the next chunk.
    // False when there is nothing left, or on stopping.
    bool step()
    {
        std::unique_lock guard(m_lock);
        bool slept = false;
        while (!m_stop && !m_allPlanned && !hasRoom()) {
            ++m_sleepers;
            m_room.wait(guard);
            --m_sleepers;
            m_wakeSent = false;
            slept = true;
        }
        // A helper woken for free buffers wakes the next while more are free.
        const bool chain = slept && m_free.size() > 1 && wakeHelper();
        if (!m_stop && !m_allPlanned && claimAndWrite(guard, chain))
            return true;
        // Ending: the next sleeper ends too, rather than the caller waking each.
        const bool next = m_sleepers > 0;
        guard.unlock();
        if (next)
            m_room.notify_one();
        return false;
    }

    void work()
    {
        while (step()) {
        }
    }

    const History& m_history;
    const qsizetype m_chunkBytes;
    const size_t m_helpers;
    const size_t m_budget;  // buffers at most
    const size_t m_wakeAt;  // free buffers the caller lets gather before it wakes a helper
    // Guards the rest. A slot's bytes are the caller's once it is done.
    std::mutex m_lock;
    std::condition_variable m_ready;    // the caller's chunk is done
    std::condition_variable m_room;     // a buffer is free, or the end
    std::condition_variable m_settled;  // no helper is being started
    std::deque<Slot> m_slots;  // one per chunk cut, in order; elements stay put
    qsizetype m_conversationChunks = -1;  // known once every conversation is in a chunk
    qsizetype m_nextRecord = 0;
    bool m_allPlanned = false;
    qsizetype m_writtenBytes[2] = {0, 0};  // per list, in chunks written so far
    qsizetype m_units[2] = {0, 0};
    std::vector<QByteArray> m_free;
    size_t m_made = 0;
    size_t m_sleepers = 0;  // helpers waiting for a buffer
    bool m_wakeSent = false;  // one of them is being woken
    size_t m_awaited = 0;   // the slot the caller waits for, while m_waiting
    bool m_waiting = false;
    bool m_stop = false;
    size_t m_starting = 0;  // helpers being started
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
