#include "store/RunOperations.h"

#include "base/Json.h"
#include "store/HistoryRecordReader.h"
#include "store/Run.h"
#include "store/RunOperationsPending.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <atomic>

namespace runoperations {

namespace {

// The run element's bytes: a view of the source's memory, or read from the
// kept file into scratch. Empty when neither is held or the file read fails.
// source holds the memory while the view is used.
QByteArrayView runBytes(Pending& pending, QByteArray& scratch, std::shared_ptr<const Source>& source)
{
    std::shared_ptr<const KeptHistoryFile> file;
    {
        std::lock_guard guard(pending.where);
        source = pending.source;
        file = pending.file;
    }
    const qsizetype size = pending.runEnd - pending.runBegin;
    if (source)
        return QByteArrayView(source->begin() + pending.runBegin, size);
    if (file && file->read(pending.runBegin, size, scratch))
        return QByteArrayView(scratch);
    return {};
}

// Decodes pending's bytes into value; false when they do not decode.
bool decodeInto(Pending& pending, RunOperations::Value& value)
{
    // The load that deferred these checked only that the array's brackets
    // and quotes match; what the direct reader does not take goes through
    // Qt's tree of the whole run, as the run's own decode would.
    QByteArray scratch;
    std::shared_ptr<const Source> source;
    const QByteArrayView run = runBytes(pending, scratch, source);
    if (run.isEmpty())
        return false;
    const char* array = run.data() + (pending.begin - pending.runBegin);
    QList<ChatOperation> list;
    JsonCursor cursor(array, array + (pending.end - pending.begin), pending.depth);
    if (historyrecordreader::readOperations(cursor, list) && cursor.atEnd()) {
        value = std::move(list);
        return true;
    }
    QByteArray wrapped;
    wrapped.reserve(run.size() + 2);
    wrapped.append('[').append(run).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return false;
    value = Run::fromJson(json::requireObjectValue(document.array().at(0))).operations.get();
    return true;
}

void decodeOnce(Pending& pending)
{
    try {
        if (!decodeInto(pending, pending.value)) {
            pending.value.reset();
            pending.failed = true;
        }
    } catch (...) {
        // A decode error, or no memory: none, and the load reads the file again.
        pending.value.reset();
        pending.failed = true;
    }
    {
        // The file stays held: a save reads the bytes again after a failed
        // read, and a run that lets go of the value decodes them again.
        std::lock_guard guard(pending.where);
        pending.source.reset();
    }
    pending.decoded.store(true, std::memory_order_release);
}

}  // namespace

bool decode(Pending& pending)
{
    std::call_once(pending.once, decodeOnce, pending);
    return !pending.failed;
}

bool check(Pending& pending)
{
    if (pending.decoded.load(std::memory_order_acquire))
        return !pending.failed;
    try {
        RunOperations::Value value;
        return decodeInto(pending, value);
    } catch (...) {
        return false;
    }
}

bool keepInFile(Pending& pending)
{
    std::lock_guard guard(pending.where);
    if (!pending.file)
        return pending.decoded.load(std::memory_order_acquire);
    pending.source.reset();
    pending.checked = true;
    return true;
}

std::optional<QByteArray> asWritten(Pending& pending)
{
    std::shared_ptr<const KeptHistoryFile> file;
    {
        std::lock_guard guard(pending.where);
        if (!pending.checked || !pending.file)
            return std::nullopt;
        file = pending.file;
    }
    QByteArray bytes;
    if (!file->read(pending.begin, pending.end - pending.begin, bytes))
        return std::nullopt;
    return bytes;
}

std::shared_ptr<Pending> undecodedAgain(Pending& pending)
{
    if (!pending.decoded.load(std::memory_order_acquire) || pending.failed)
        return nullptr;
    std::shared_ptr<const KeptHistoryFile> file;
    {
        std::lock_guard guard(pending.where);
        if (!pending.checked || !pending.file || pending.lost)
            return nullptr;
        file = pending.file;
    }
    if (!file->unchanged())
        return nullptr;
    auto again = std::make_shared<Pending>();
    again->file = std::move(file);
    again->checked = true;
    again->begin = pending.begin;
    again->end = pending.end;
    again->depth = pending.depth;
    again->runBegin = pending.runBegin;
    again->runEnd = pending.runEnd;
    return again;
}

bool markLostIfFailed(Pending& pending)
{
    if (!pending.decoded.load(std::memory_order_acquire) || !pending.failed)
        return false;
    std::lock_guard guard(pending.where);
    pending.lost = true;
    // Not read again: what the saves write no longer changes with the file.
    pending.file.reset();
    pending.checked = false;
    return true;
}

bool awaitsCopy(Pending& pending)
{
    std::lock_guard guard(pending.where);
    return pending.lost && !pending.copyKept;
}

void copyKept(Pending& pending)
{
    std::lock_guard guard(pending.where);
    pending.copyKept = true;
}

}  // namespace runoperations

RunOperations RunOperations::deferred(std::shared_ptr<runoperations::Pending> pending)
{
    RunOperations operations;
    operations.m_pending = std::move(pending);
    return operations;
}

const RunOperations::Value& RunOperations::decoded() const
{
    runoperations::decode(*m_pending);
    return m_pending->value;
}

void RunOperations::dropPending()
{
    // Operations that failed to decode are not taken for none: the run
    // keeps them known, for a save to keep the file that holds them.
    if (m_pending && runoperations::markLostIfFailed(*m_pending))
        m_unkept = m_pending;
    m_pending.reset();
}

RunOperations::Value& RunOperations::edit()
{
    if (m_pending) {
        if (!runoperations::decode(*m_pending)) {
            // Nothing of them could be read: the edit starts from none.
            dropPending();
            m_value.reset();
            return m_value;
        }
        // The last holder of the decoded list takes it; others copy it.
        if (m_pending.use_count() == 1) {
            // The count is read relaxed: the fence orders this move after the
            // reads of a holder on another thread (the writer) that let it go.
            std::atomic_thread_fence(std::memory_order_acquire);
            m_value = std::move(m_pending->value);
        } else
            m_value = m_pending->value;
        m_pending.reset();
    }
    return m_value;
}

bool RunOperations::isUndecoded() const
{
    return m_pending && !m_pending->decoded.load(std::memory_order_acquire);
}

std::optional<QByteArray> RunOperations::asWritten() const
{
    if (!m_pending)
        return std::nullopt;
    if (std::optional<QByteArray> bytes = runoperations::asWritten(*m_pending))
        return bytes;
    // Written decoded instead; those that cannot be decoded either are lost
    // to the save.
    if (!runoperations::decode(*m_pending))
        runoperations::markLostIfFailed(*m_pending);
    return std::nullopt;
}

bool RunOperations::awaitsCopy() const
{
    return (m_pending && runoperations::awaitsCopy(*m_pending)) || (m_unkept && runoperations::awaitsCopy(*m_unkept));
}

void RunOperations::awaitingCopy(std::vector<std::shared_ptr<runoperations::Pending>>& into) const
{
    for (const auto* pending : {&m_pending, &m_unkept}) {
        if (*pending && runoperations::awaitsCopy(**pending))
            into.push_back(*pending);
    }
}

qsizetype RunOperations::undecodedBytes() const
{
    return isUndecoded() ? m_pending->end - m_pending->begin : 0;
}
