#include "store/HistoryJsonReader.h"

#include "base/Json.h"
#include "platform/FreedMemory.h"
#include "store/HistoryRecordReader.h"
#include "store/JsonCursor.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace historyjsonreader {

History decodeTree(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        throw JsonDecodeError(QStringLiteral("expected an object at the top"));
    return History::fromJson(document.object());
}

namespace {

// The root's lists that are read element by element, in the order
// History::fromJson reads them.
enum List { conversations, runs, files, listCount };
constexpr std::array<std::string_view, listCount> listKeys{"conversations", "runs", "files"};

struct Piece {
    const char* begin;
    const char* end;
};

struct Root {
    // The elements of each list that is an array; absent otherwise (the
    // skeleton then carries the value, and History::fromJson judges it).
    std::array<std::optional<std::vector<Piece>>, listCount> lists;
    // The root with every split list as [].
    QByteArray skeleton;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The document's bytes as far as they came; all of them unless a reading
// thread still fills the buffer.
class Source {
public:
    Source(const char* begin, qsizetype size) : begin(begin), end(begin + size) {}
    Source(const char* begin, ArrivingBytes& arriving) : begin(begin), end(begin), m_arriving(&arriving), m_last(false)
    {
        more(begin + firstBytes);
    }

    const char* const begin;
    const char* end;

    // Waits until the bytes reach want or no more come; true when more came.
    bool more(const char* want)
    {
        if (m_last || want <= end)
            return false;
        const char* before = end;
        end = begin + m_arriving->waitFor(want - begin, m_last);
        return end > before;
    }
    // Waits for bytes past p, at least as many again as lie between from and
    // the end, so that a value longer than a read is scanned a few times only.
    bool morePast(const char* from, const char* p) { return more(std::max(p + 1, end + std::max(end - from, firstBytes))); }
    void all()
    {
        while (!m_last)
            more(end + firstBytes);
    }
    // All the bytes, without a copy; call all() first.
    QByteArray whole() const { return QByteArray::fromRawData(begin, end - begin); }

private:
    static constexpr std::ptrdiff_t firstBytes = 64 * 1024;
    ArrivingBytes* m_arriving = nullptr;
    bool m_last = true;
};

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

// Past white space, waiting for bytes when it runs into the end of those that came.
const char* skipSpace(const char* p, Source& source)
{
    for (;;) {
        p = skipSpace(p, source.end);
        if (p < source.end || !source.morePast(p, p))
            return p;
    }
}

// The end of the value at p as jsonscan::valueEnd finds it, over enough of
// the bytes to tell: a value ending at the end of those that came may go on.
const char* valueEnd(const char* p, Source& source, int& depth)
{
    for (;;) {
        const char* found = jsonscan::valueEnd(p, source.end, depth);
        if ((found && found < source.end) || !source.morePast(p, source.end))
            return found;
    }
}

// The elements of the array at p, each handed to found as soon as its end is
// known; nullptr when the layout is off.
template <typename Found>
const char* splitArray(const char* p, Source& source, std::vector<Piece>& pieces, Found& found)
{
    p = skipSpace(p + 1, source);
    if (p < source.end && *p == ']')
        return p + 1;
    while (p < source.end) {
        int depth = 0;
        const char* elementEnd = valueEnd(p, source, depth);
        // Two levels enclose an element: the root and the list.
        if (!elementEnd || elementEnd == p || depth + 2 > JsonCursor::maxDepth)
            return nullptr;
        pieces.push_back({p, elementEnd});
        found(pieces.back());
        p = skipSpace(elementEnd, source);
        if (p < source.end && *p == ']')
            return p + 1;
        if (p == source.end || *p != ',')
            return nullptr;
        p = skipSpace(p + 1, source);
    }
    return nullptr;
}

// The root's next member as cursor.member reads it, waiting for bytes: a key
// cut off where the bytes that came end is read again over all of them.
bool nextMember(JsonCursor& cursor, Source& source, bool& first, std::string_view& key)
{
    constexpr std::ptrdiff_t ahead = 64 * 1024;
    source.more(cursor.at() + ahead);
    cursor.extendTo(source.end);
    const JsonCursor before = cursor;
    const bool wasFirst = first;
    if (cursor.member(first, key))
        return true;
    if (cursor.ok())
        return false;  // the closing brace
    const char* had = source.end;
    source.all();
    if (source.end == had)
        return false;
    cursor = before;
    cursor.extendTo(source.end);
    first = wasFirst;
    return cursor.member(first, key);
}

// False when the root is anything but an object of distinct keys whose
// members can be told apart; the whole then goes to decodeTree. Each element
// of a list goes to found(list, piece) as soon as it is split off.
template <typename Found>
bool splitRoot(Source& source, Root& root, Found found)
{
    const char* begin = source.begin;
    source.more(begin + 3);
    if (source.end - begin >= 3 && std::string_view(begin, 3) == "\xef\xbb\xbf")
        begin += 3;
    source.more(begin + 1);
    JsonCursor cursor(begin, source.end);
    if (!cursor.beginObject())
        return false;
    root.skeleton.reserve(4096);
    root.skeleton.append('{');
    std::set<std::string> seen;
    bool first = true;
    std::string_view key;
    while (nextMember(cursor, source, first, key)) {
        if (!seen.insert(std::string(key)).second)
            return false;
        const std::string_view rawKey = cursor.rawKey();
        const char* value = skipSpace(cursor.at(), source);
        const auto list = std::find(listKeys.begin(), listKeys.end(), key);
        const char* end = nullptr;
        if (list != listKeys.end() && value < source.end && *value == '[') {
            const auto which = List(list - listKeys.begin());
            auto foundHere = [&](const Piece& piece) { found(which, piece); };
            std::vector<Piece> pieces;
            end = splitArray(value, source, pieces, foundHere);
            root.lists[which] = std::move(pieces);
            root.skeleton.append(rawKey.data(), qsizetype(rawKey.size())).append(":[],");
        } else {
            int depth = 0;
            end = valueEnd(value, source, depth);
            if (end && end != value && depth + 1 <= JsonCursor::maxDepth) {
                root.skeleton.append(rawKey.data(), qsizetype(rawKey.size())).append(':');
                root.skeleton.append(value, end - value).append(',');
            } else {
                end = nullptr;
            }
        }
        if (!end)
            return false;
        cursor.extendTo(source.end);
        cursor.jumpTo(end);
    }
    source.all();
    cursor.extendTo(source.end);
    if (!cursor.ok() || !cursor.atEnd())
        return false;
    if (root.skeleton.endsWith(','))
        root.skeleton.chop(1);
    root.skeleton.append('}');
    return true;
}

enum class Outcome : char { direct, tree, decodeError, syntaxError };

struct Slot {
    Outcome outcome = Outcome::syntaxError;
    std::optional<JsonDecodeError> error;
};

// One element: straight from the bytes, else through Qt's tree of the element
// alone, which gives fromJson's exact result or error.
template <typename T, typename Direct>
void decodeElement(const Piece& piece, T& out, Slot& slot, Direct direct)
{
    {
        JsonCursor cursor(piece.begin, piece.end, 2);
        if (direct(cursor, out) && cursor.atEnd()) {
            slot.outcome = Outcome::direct;
            return;
        }
        out = T();
    }
    QByteArray wrapped;
    wrapped.reserve(piece.end - piece.begin + 2);
    wrapped.append('[').append(piece.begin, piece.end - piece.begin).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        slot.outcome = Outcome::syntaxError;
        return;
    }
    try {
        out = T::fromJson(json::requireObjectValue(document.array().at(0)));
        slot.outcome = Outcome::tree;
    } catch (const JsonDecodeError& failure) {
        slot.error = failure;
        slot.outcome = Outcome::decodeError;
    }
}

// Elements go from the splitting thread to the decoding ones as they are
// found, a few at a time, so that decoding starts with the first ones and no
// decoder wakes for each element alone. The decoders make the records; the
// batches and outcomes stay put (deques), in the order of the lists.
class Pipeline {
public:
    static constexpr size_t batchElements = 32;
    static constexpr std::ptrdiff_t batchBytes = 256 * 1024;

    void push(List list, const Piece& piece)
    {
        if (!m_pending.empty() && m_pendingList != list)
            flush();
        m_pendingList = list;
        m_pending.push_back(piece);
        m_pendingBytes += piece.end - piece.begin;
        if (m_pending.size() >= batchElements || m_pendingBytes >= batchBytes)
            flush();
    }

    void finish()
    {
        try {
            flush();
        } catch (...) {
            // Out of memory: the elements not handed over are lost, and the
            // whole document goes to decodeTree.
            m_pending.clear();
            m_lost = true;
        }
        std::lock_guard guard(m_lock);
        m_finished = true;
        m_wake.notify_all();
    }

    // Decodes until the splitting is finished and no batch is left.
    void work()
    {
        for (;;) {
            Batch* batch = nullptr;
            {
                std::unique_lock guard(m_lock);
                m_wake.wait(guard, [&] { return !m_queue.empty() || m_finished; });
                if (m_queue.empty())
                    return;
                batch = m_queue.front();
                m_queue.pop_front();
            }
            // Anything thrown here (out of memory) sends the whole document
            // to decodeTree on the calling thread, which meets it again.
            try {
                run(*batch);
            } catch (...) {
                for (Slot* slot : batch->outcomes)
                    slot->outcome = Outcome::syntaxError;
            }
        }
    }

    // Every element's record, in list order.
    template <typename Record>
    QList<Record> gather(List list)
    {
        qsizetype total = 0;
        for (const Batch& batch : m_batches)
            total += batch.list == list ? qsizetype(batch.pieces.size()) : 0;
        QList<Record> out;
        out.reserve(total);
        for (Batch& batch : m_batches) {
            if (batch.list != list)
                continue;
            for (Record& record : std::get<std::vector<Record>>(batch.records))
                out.append(std::move(record));
        }
        return out;
    }

    // Where the runs' operations are left undecoded, if anywhere.
    std::shared_ptr<const runoperations::Source> deferFrom;

    // After the work: every element's outcome, in list order.
    std::array<std::deque<Slot>, listCount> m_slots;
    bool m_lost = false;

private:
    struct Batch {
        List list = conversations;
        std::vector<Piece> pieces;
        std::vector<Slot*> outcomes;
        std::variant<std::vector<Conversation>, std::vector<Run>, std::vector<OutputFile>> records;
    };

    // Hands the elements split since the last call to the decoders.
    void flush()
    {
        if (m_pending.empty())
            return;
        std::lock_guard guard(m_lock);
        Batch& batch = m_batches.emplace_back();
        batch.list = m_pendingList;
        batch.outcomes.reserve(m_pending.size());
        for (size_t i = 0; i < m_pending.size(); ++i)
            batch.outcomes.push_back(&m_slots[m_pendingList].emplace_back());
        batch.pieces = std::move(m_pending);
        m_pending = {};
        // The records' slots are made here on the splitting thread, not by a
        // decoder: freed once the records are gathered, among the records a
        // decoder's heap keeps they would stay behind as holes.
        const size_t count = batch.pieces.size();
        switch (batch.list) {
        case conversations: batch.records.emplace<std::vector<Conversation>>(count); break;
        case runs: batch.records.emplace<std::vector<Run>>(count); break;
        default: batch.records.emplace<std::vector<OutputFile>>(count); break;
        }
        m_pendingBytes = 0;
        m_queue.push_back(&batch);
        m_wake.notify_one();
    }

    template <typename Record, typename Direct>
    static void decodeAll(Batch& batch, Direct direct)
    {
        auto& records = std::get<std::vector<Record>>(batch.records);
        for (size_t i = 0; i < batch.pieces.size(); ++i)
            decodeElement(batch.pieces[i], records[i], *batch.outcomes[i], direct);
    }

    void run(Batch& batch) const
    {
        switch (batch.list) {
        case conversations: decodeAll<Conversation>(batch, historyrecordreader::readConversation); break;
        case runs:
            if (deferFrom)
                decodeAll<Run>(batch, [this](JsonCursor& c, Run& r) { return historyrecordreader::readRun(c, r, deferFrom); });
            else
                decodeAll<Run>(batch, [](JsonCursor& c, Run& r) { return historyrecordreader::readRun(c, r); });
            break;
        default: decodeAll<OutputFile>(batch, historyrecordreader::readOutputFile); break;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Batch> m_batches;
    std::deque<Batch*> m_queue;
    // Split, not handed over yet; the splitting thread's own.
    std::vector<Piece> m_pending;
    List m_pendingList = conversations;
    std::ptrdiff_t m_pendingBytes = 0;
    bool m_finished = false;
};

}  // namespace

namespace {

thread_local bool t_joinable = false;

// What a decoding thread's heap may grow to at once: about what it decodes of a large history.
constexpr std::size_t kHeapAhead = std::size_t(16) << 20;

// The joinable decode under way, and the threads that joined it.
struct Live {
    std::mutex lock;
    std::condition_variable left;
    Pipeline* pipeline = nullptr;
    int threads = 0;  // the decode's own
    int joined = 0;
    bool drained = false;  // a joiner found nothing left to take
};

Live& live()
{
    static Live state;
    return state;
}

// One who joined leaves; drained once its work found no batch left.
void leave(bool drained)
{
    Live& state = live();
    const std::lock_guard guard(state.lock);
    --state.joined;
    state.drained = state.drained || drained;
    state.left.notify_all();
}

// Takes the pipeline's batches on this thread until none is left, then leaves (also on a throw).
void workJoined(Pipeline& pipeline)
{
    struct Leaving {
        bool drained = false;
        ~Leaving() { leave(drained); }
    } leaving;
    freedmemory::growHeapAhead(kHeapAhead);
    pipeline.work();
    leaving.drained = true;
}

// A decode others may join while it lasts: withdrawn, once those who joined
// have left, before its pipeline goes.
class Joinable {
public:
    Joinable(Pipeline& pipeline, int threads) : m_on(t_joinable)
    {
        if (!m_on)
            return;
        Live& state = live();
        const std::lock_guard guard(state.lock);
        state.pipeline = &pipeline;
        state.threads = threads;
        state.drained = false;
    }
    ~Joinable() { withdraw(); }
    Joinable(const Joinable&) = delete;
    Joinable& operator=(const Joinable&) = delete;

    void withdraw()
    {
        if (!m_on)
            return;
        m_on = false;
        Live& state = live();
        std::unique_lock guard(state.lock);
        state.pipeline = nullptr;
        state.left.wait(guard, [&] { return state.joined == 0; });
    }

private:
    bool m_on;
};

History decodeFrom(Source& source, int threads, ReadReport* report,
                   const std::shared_ptr<const runoperations::Source>& deferFrom = {})
{
    ReadReport ignored;
    ReadReport& counts = report ? *report : ignored;
    counts = ReadReport{};

    if (threads <= 0)
        threads = QThread::idealThreadCount();
    Pipeline pipeline;
    pipeline.deferFrom = deferFrom;
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(std::max(threads - 1, 0)));
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back([&pipeline] {
                freedmemory::growHeapAhead(kHeapAhead);
                pipeline.work();
            });
        } catch (...) {
            break;  // no more threads or memory: the ones started and this one do the work
        }
    }
    counts.helperThreads = int(helpers.size());
    if (!helpers.empty())
        freedmemory::growHeapAhead(kHeapAhead);
    Joinable joinable(pipeline, int(helpers.size()) + 1);
    auto drain = [&] {
        pipeline.finish();
        pipeline.work();
        joinable.withdraw();
        for (std::thread& helper : helpers)
            helper.join();
    };
    Root root;
    bool split = false;
    try {
        split = splitRoot(source, root, [&](List list, const Piece& piece) { pipeline.push(list, piece); });
    } catch (...) {
        drain();
        throw;
    }
    drain();
    if (!split || pipeline.m_lost) {
        counts.wholeTree = true;
        source.all();
        return decodeTree(source.whole());
    }
    const auto& outcomes = pipeline.m_slots;

    for (const auto& listSlots : outcomes) {
        for (const Slot& slot : listSlots) {
            if (slot.outcome == Outcome::direct)
                ++counts.directRecords;
            else
                ++counts.treeRecords;
        }
    }

    // A syntax error anywhere comes before any decode error: decodeTree
    // gives its message and offset.
    QJsonParseError skeletonError{};
    const QJsonDocument skeleton = QJsonDocument::fromJson(root.skeleton, &skeletonError);
    const bool syntaxError = std::any_of(outcomes.begin(), outcomes.end(), [](const auto& listSlots) {
        return std::any_of(listSlots.begin(), listSlots.end(),
                           [](const Slot& slot) { return slot.outcome == Outcome::syntaxError; });
    });
    if (syntaxError || skeletonError.error != QJsonParseError::NoError || !skeleton.isObject()) {
        counts.wholeTree = true;
        return decodeTree(source.whole());
    }

    // Then the lists in History::fromJson's order, the first failing element
    // of each; a list that is no array fails in the skeleton below.
    for (int list = 0; list < listCount; ++list) {
        if (!root.lists[list])
            break;
        for (size_t i = 0; i < outcomes[list].size(); ++i) {
            if (outcomes[list][i].outcome == Outcome::decodeError) {
                throw outcomes[list][i]
                    .error->within(QStringLiteral("[%1]").arg(i))
                    .within(QString::fromLatin1(listKeys[list].data(), qsizetype(listKeys[list].size())));
            }
        }
    }

    History history = History::fromJson(skeleton.object());
    history.conversations = pipeline.gather<Conversation>(conversations);
    history.runs = pipeline.gather<Run>(runs);
    history.files = pipeline.gather<OutputFile>(files);
    return history;
}

}  // namespace

History decode(const QByteArray& bytes, int threads, ReadReport* report,
               const std::shared_ptr<const runoperations::Source>& deferOperations)
{
    // One per core at most, and no more than the document has batches of
    // bytes for: a thread costs more to start than a small batch to decode.
    if (threads <= 0)
        threads = int(std::clamp<qsizetype>(bytes.size() / Pipeline::batchBytes, 1, QThread::idealThreadCount()));
    Source source(bytes.constData(), bytes.size());
    return decodeFrom(source, threads, report, deferOperations);
}

History decode(const char* begin, ArrivingBytes& arriving, int threads, ReadReport* report,
               const std::shared_ptr<const runoperations::Source>& deferOperations)
{
    Source source(begin, arriving);
    return decodeFrom(source, threads, report, deferOperations);
}

JoinableHere::JoinableHere() : m_was(t_joinable)
{
    t_joinable = true;
}

JoinableHere::~JoinableHere()
{
    t_joinable = m_was;
}

bool join(int mostThreads)
{
    Live& state = live();
    Pipeline* pipeline = nullptr;
    int extra = 0;
    {
        const std::lock_guard guard(state.lock);
        pipeline = state.pipeline;
        // Once drained, the decode only finishes its last batches: nothing to join.
        if (!pipeline || state.drained)
            return false;
        extra = std::max(0, mostThreads - state.threads - 1);
        state.joined += 1 + extra;
    }
    std::vector<std::thread> more;
    for (int i = 0; i < extra; ++i) {
        try {
            more.emplace_back([pipeline] { workJoined(*pipeline); });
        } catch (...) {
            leave(false);  // no more threads: fewer hands
        }
    }
    workJoined(*pipeline);
    for (std::thread& thread : more)
        thread.join();
    return true;
}

void ArrivingBytes::arrived(qsizetype size, bool last)
{
    std::lock_guard guard(m_lock);
    m_size = size;
    m_last = last;
    m_wake.notify_all();
}

qsizetype ArrivingBytes::waitFor(qsizetype size, bool& last)
{
    std::unique_lock guard(m_lock);
    m_wake.wait(guard, [&] { return m_size >= size || m_last; });
    last = m_last;
    return m_size;
}

}  // namespace historyjsonreader
