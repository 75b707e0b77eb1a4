#include "store/HistoryParallelWriter.h"

#include "store/HistoryJsonWriter.h"
#include "store/HugePageBuffer.h"
#include "store/ParallelIndexes.h"

#include <QThread>

#include <atomic>
#include <vector>

namespace historyparallelwriter {

namespace {

// The writer puts the root's keys in sorted order: "conversations" first,
// "files" before "runs", and only "selected" and "skinChanges" after "runs".
const QByteArray kConversationsOnlyHead = R"({"conversations":[)";
const QByteArray kConversationsOnlyTail = R"(],"files":[],"runs":[]})";
const QByteArray kRunsOnlyHead = R"({"conversations":[],"files":[],"runs":[)";
const QByteArray kRunsOnlyTail = R"(]})";
const QByteArray kEmptyConversations = R"({"conversations":[])";
const QByteArray kEmptyLists = R"({"conversations":[],"files":[],"runs":[])";
const QByteArray kEmptyRuns = R"("runs":[])";

constexpr qsizetype kSmallHistory = 64;  // records written on one thread

// The elements between head and tail; false when the bytes are not so framed.
bool inner(const QByteArray& bytes, const QByteArray& head, const QByteArray& tail, QByteArray& out)
{
    if (bytes.size() < head.size() + tail.size() || !bytes.startsWith(head) || !bytes.endsWith(tail))
        return false;
    out = bytes.mid(head.size(), bytes.size() - head.size() - tail.size());
    return true;
}

struct Chunk {
    bool runs = false;
    qsizetype from = 0;
    qsizetype count = 0;
    QByteArray elements;
    bool framed = false;
};

void addChunks(std::vector<Chunk>& chunks, bool runs, qsizetype size, qsizetype pieces)
{
    const qsizetype step = std::max<qsizetype>(1, (size + pieces - 1) / pieces);
    for (qsizetype from = 0; from < size; from += step)
        chunks.push_back({runs, from, std::min(step, size - from), {}, false});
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

    // The root without its two lists, and what follows "runs" in it.
    History rest = history;
    rest.conversations.clear();
    rest.runs.clear();
    History after;
    after.selected = history.selected;
    after.skinChanges = history.skinChanges;
    QByteArray restBytes;
    QByteArray afterBytes;

    std::atomic<bool> failed{false};
    auto write = [&](size_t at) {
        if (at == chunks.size()) {
            restBytes = historyjsonwriter::encode(rest);
            return;
        }
        if (at == chunks.size() + 1) {
            afterBytes = historyjsonwriter::encode(after);
            return;
        }
        Chunk& chunk = chunks[at];
        History part;
        if (chunk.runs) {
            part.runs = history.runs.mid(chunk.from, chunk.count);
            chunk.framed = inner(historyjsonwriter::encode(part), kRunsOnlyHead, kRunsOnlyTail, chunk.elements);
        } else {
            part.conversations = history.conversations.mid(chunk.from, chunk.count);
            chunk.framed =
                inner(historyjsonwriter::encode(part), kConversationsOnlyHead, kConversationsOnlyTail, chunk.elements);
        }
    };
    parallelindexes::forEach(chunks.size() + 2, threads, [&](size_t at) {
        try {
            write(at);
        } catch (...) {
            failed = true;
        }
    });
    // Anything thrown in a chunk (out of memory) is met again, on this
    // thread, by the single writer.
    if (failed)
        return historyjsonwriter::encode(history);

    // afterBytes is {"conversations":[],"files":[],"runs":[] then the keys after "runs".
    const QByteArray afterRuns = afterBytes.mid(kEmptyLists.size());
    const QByteArray restEnd = kEmptyRuns + afterRuns;
    bool framed = afterBytes.startsWith(kEmptyLists) && restBytes.startsWith(kEmptyConversations) &&
                  restBytes.endsWith(restEnd);
    for (const Chunk& chunk : chunks)
        framed = framed && chunk.framed;
    if (!framed)
        return historyjsonwriter::encode(history);

    // The rest is {"conversations":[] ... "runs":[] ...}: its "]" after the
    // first list's "[" up to its runs' "[", then from that list's "]" on.
    const qsizetype conversationsClose = kEmptyConversations.size() - 1;
    const qsizetype runsClose = restBytes.size() - restEnd.size() + kEmptyRuns.size() - 1;
    qsizetype total = restBytes.size();
    for (const Chunk& chunk : chunks)
        total += chunk.elements.size() + 1;
    QByteArray out;
    out.reserve(total);
    hugepagebuffer::advise(out);
    out.append(kConversationsOnlyHead);
    bool first = true;
    for (const Chunk& chunk : chunks) {
        if (chunk.runs)
            continue;
        if (!first)
            out.append(',');
        first = false;
        out.append(chunk.elements);
    }
    out.append(QByteArrayView(restBytes).sliced(conversationsClose, runsClose - conversationsClose));
    first = true;
    for (const Chunk& chunk : chunks) {
        if (!chunk.runs)
            continue;
        if (!first)
            out.append(',');
        first = false;
        out.append(chunk.elements);
    }
    out.append(QByteArrayView(restBytes).sliced(runsClose));
    return out;
}

}  // namespace historyparallelwriter
