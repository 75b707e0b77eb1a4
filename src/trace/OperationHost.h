#pragma once

#include "base/Timestamp.h"
#include "trace/ChatOperation.h"
#include "trace/OperationVisualSnapshot.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// What the bookkeeping of a run's steps needs of the workspace, addressed to
// the session of the task that calls (resolved anew at every call). The
// Workspace implements it; all calls happen on the main thread.
class OperationHost {
public:
    virtual ~OperationHost() = default;

    // Publishes any staged stream frame, saving the live trace when due.
    virtual void flushStreamFrame(bool checkpoint) = 0;

    // The session's current operation; setting none ends it.
    virtual std::optional<ChatOperation> runOperation() const = 0;
    virtual void setRunOperation(const std::optional<ChatOperation>& operation) = 0;

    // Of the session's stream frame.
    virtual QString liveReasoning() const = 0;
    virtual QString liveNote() const = 0;
    // Empties the live reasoning and restarts its fence cursor (all zero,
    // then fed an empty text), writing the frame back.
    virtual void restartLiveReasoning() = 0;
    // Empties the live note, writing the frame back.
    virtual void clearLiveNote() = 0;

    // The id of the role answering in this run, none without one.
    virtual std::optional<QUuid> speakerID() const = 0;

    // The first visual frame of a step, none for tools without a visual side.
    virtual std::optional<OperationVisualSnapshot> initialVisual(const ChatOperation& operation,
                                                                 const QJsonObject& arguments,
                                                                 const std::optional<QString>& stageNote) = 0;
    virtual void setLatestVisualOperation(const QUuid& id) = 0;
    virtual void cancelPendingChromeFrame() = 0;
    // The source of the snapshot the live monitor shows now, none without one.
    virtual std::optional<OperationVisualSnapshot::Source> monitorSource() const = 0;
    virtual void publishMonitor(const OperationVisualSnapshot& snapshot) = 0;

    // The operations of the session's current run (empty when it has none
    // yet); none when the session has no current run or the run is gone.
    virtual std::optional<QList<ChatOperation>> currentRunOperations() const = 0;
    // Appends to the current run's operations and stamps its trace time.
    virtual void appendToCurrentRun(const ChatOperation& operation, Timestamp traceUpdatedAt) = 0;

    // Writes the whole history and waits for the writer; reports its own failure.
    virtual QCoro::Task<bool> persist() = 0;
};
