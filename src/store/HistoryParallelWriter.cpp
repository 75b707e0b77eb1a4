#include "store/HistoryParallelWriter.h"

#include "store/HistoryJsonWriter.h"
#include "store/HugePageBuffer.h"
#include "store/ParallelIndexes.h"

#include <QThread>

#include <atomic>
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

}  // namespace

QByteArray encode(const History& history, int threads)
{
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    if (threads <= 1 || history.conversations.size() + history.runs.size() < kSmallHistory)
        return historyjsonwriter::encode(history);

    std::vector<Chunk> chunks;
    // Conversations are the bulk and vary in size: several chunks per thread.
    addChunks(chunks, false, history.conversations.size(), qsizetype(threads) * 4);
    addChunks(chunks, true, history.runs.size(), qsizetype(threads) * 2);

    std::vector<QByteArray> pieces(chunks.size());
    std::atomic<bool> failed{false};
    parallelindexes::forEach(chunks.size(), threads, [&](size_t at) {
        const Chunk& chunk = chunks[at];
        try {
            pieces[at] = chunk.runs ? historyjsonwriter::encodeRuns(history.runs, chunk.from, chunk.count)
                                    : historyjsonwriter::encodeConversations(history.conversations, chunk.from,
                                                                             chunk.count);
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
