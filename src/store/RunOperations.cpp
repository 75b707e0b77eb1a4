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

void decodeOnce(Pending& pending)
{
    // The load that deferred these checked only that the array's brackets
    // and quotes match; what the direct reader does not take goes through
    // Qt's tree of the whole run, as the run's own decode would.
    try {
        QList<ChatOperation> list;
        JsonCursor cursor(pending.begin, pending.end, pending.depth);
        if (historyrecordreader::readOperations(cursor, list) && cursor.atEnd()) {
            pending.value = std::move(list);
        } else {
            QByteArray wrapped;
            wrapped.reserve(pending.runEnd - pending.runBegin + 2);
            wrapped.append('[').append(pending.runBegin, pending.runEnd - pending.runBegin).append(']');
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
            if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
                pending.failed = true;
            else
                pending.value = Run::fromJson(json::requireObjectValue(document.array().at(0))).operations.get();
        }
    } catch (...) {
        // A decode error, or no memory: none, and the load reads the file again.
        pending.value.reset();
        pending.failed = true;
    }
    pending.source.reset();
    pending.decoded.store(true, std::memory_order_release);
}

}  // namespace

bool decode(Pending& pending)
{
    std::call_once(pending.once, decodeOnce, pending);
    return !pending.failed;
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

RunOperations::Value& RunOperations::edit()
{
    if (m_pending) {
        runoperations::decode(*m_pending);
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
