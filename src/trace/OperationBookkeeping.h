#pragma once

#include "trace/ChatOperation.h"
#include "trace/OperationHost.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Begins, reshapes and finishes the steps of a running task: the current
// operation of the task's session while a step runs, appended to the run and
// saved when it ends. The Workspace forwards its operations here.
namespace OperationBookkeeping {

// Makes operation the session's current one: start time, the reasoning
// streamed so far, the live note, the speaking role and the first visual
// snapshot (shown in the live monitor); the live reasoning then restarts empty.
void beginOperation(OperationHost& host, const ChatOperation& operation, const QJsonObject& arguments,
                    const std::optional<QString>& stageNote);

// Turns the current operation into a shell record of command (hidden detail
// and no target for secret-looking commands); nothing without one.
void describeShellOperation(OperationHost& host, const QString& command, const QString& title);

// Appends the current operation to the current run, stamps the trace time,
// ends the operation, empties the live note and saves the history. Without a
// current operation, or when the run is gone, nothing changes.
QCoro::Task<> finishOperation(OperationHost& host);

// Adds operation, a call answered before it ran, as a finished step at once:
// stamped and given the reasoning and note as beginOperation does, without a
// visual snapshot, then finished as finishOperation does.
QCoro::Task<> recordUnrunOperation(OperationHost& host, const ChatOperation& operation);

// The pure steps, for the callers above and for tests.
ChatOperation stamped(ChatOperation operation, Timestamp now, const QString& liveReasoning, const QString& liveNote,
                      const std::optional<QUuid>& speakerID);
ChatOperation describedAsShell(ChatOperation current, const QString& command, const QString& title);
// A Chrome frame already referenced by an earlier step of the run is kept
// only by that first step: the snapshot stays, its image goes.
ChatOperation withoutSharedScreenshot(ChatOperation operation, const QList<ChatOperation>& earlier);
// A Chrome snapshot does not replace a desktop application's window in the
// monitor; browser and desktop snapshots are always shown.
bool showsInMonitor(OperationVisualSnapshot::Source source, std::optional<OperationVisualSnapshot::Source> shown);

}  // namespace OperationBookkeeping
