/*
 * Carries a step through its life in a run purely by calls on the OperationHost it is given.
 * Beginning stamps a copy of the step with the live stream state, makes it the host's current
 * operation and may publish its first picture. Finishing reads that operation back, appends it to
 * the run, clears it and saves. The host's current operation is the only link between the two
 * halves, so a finish without a preceding begin does nothing. The functions that take no host only
 * turn values into values.
 */
#include "trace/OperationBookkeeping.h"

namespace OperationBookkeeping {

ChatOperation stamped(ChatOperation operation, Timestamp now, const QString& liveReasoning, const QString& liveNote,
                      const std::optional<QUuid>& speakerID)
{
    operation.started = now;
    // The rarely set part is made only when one of them is set.
    if (!liveReasoning.isEmpty() || operation.reasoning())
        operation.extras().reasoning = liveReasoning.isEmpty() ? std::nullopt : std::optional<QString>(liveReasoning);
    // An empty live note also clears a note the operation already carried, so a reused operation
    // cannot bring an old text into the new step.
    if (!liveNote.isEmpty() || operation.note())
        operation.extras().note = liveNote.isEmpty() ? std::nullopt : std::optional<QString>(liveNote);
    if (speakerID || operation.speakerID())
        operation.extras().speakerID = speakerID;
    return operation;
}

ChatOperation describedAsShell(ChatOperation current, const QString& command, const QString& title)
{
    const ChatOperation shell = ChatOperation::shell(command, title);
    current.title = shell.title;
    current.actionTitle = shell.actionTitle;
    current.icon = shell.icon;
    current.detail = shell.detail;
    current.targetSummary = shell.targetSummary;
    current.isShell = true;
    return current;
}

ChatOperation withoutSharedScreenshot(ChatOperation operation, const QList<ChatOperation>& earlier)
{
    // Only a Chrome picture is ever stripped; a snapshot of another source keeps its image even if
    // an earlier step has the same id.
    if (!operation.visualSnapshot() || !operation.visualSnapshot()->image
        || operation.visualSnapshot()->source != OperationVisualSnapshot::Source::chrome)
        return operation;
    const QUuid image = operation.visualSnapshot()->image->id;
    for (const ChatOperation& other : earlier) {
        if (other.visualSnapshot() && other.visualSnapshot()->image && other.visualSnapshot()->image->id == image) {
            operation.extras().visualSnapshot->image.reset();
            break;
        }
    }
    return operation;
}

bool showsInMonitor(OperationVisualSnapshot::Source source, std::optional<OperationVisualSnapshot::Source> shown)
{
    return !(source == OperationVisualSnapshot::Source::chrome && shown == OperationVisualSnapshot::Source::desktopApp);
}

void beginOperation(OperationHost& host, const ChatOperation& operation, const QJsonObject& arguments,
                    const std::optional<QString>& stageNote)
{
    // Staged stream text must be published before the reasoning and note are read below, or its
    // tail would be missing from this step.
    host.flushStreamFrame(true);
    ChatOperation copy = stamped(operation, Timestamp::now(), host.liveReasoning(), host.liveNote(), host.speakerID());
    copy.extras().visualSnapshot = host.initialVisual(copy, arguments, stageNote);
    host.setRunOperation(copy);
    if (copy.visualSnapshot()) {
        host.setLatestVisualOperation(copy.id);
        if (copy.visualSnapshot()->source == OperationVisualSnapshot::Source::chrome)
            host.cancelPendingChromeFrame();
        if (showsInMonitor(copy.visualSnapshot()->source, host.monitorSource()))
            host.publishMonitor(*copy.visualSnapshot());
    }
    // The step is already current when this checkpoint runs, and the reasoning is emptied only
    // after the step has its copy.
    host.flushStreamFrame(true);
    host.restartLiveReasoning();
}

QCoro::Task<> recordUnrunOperation(OperationHost& host, const ChatOperation& operation)
{
    host.flushStreamFrame(true);
    // The operation reference is read only here, before the first co_await, so it is not needed
    // once the coroutine suspends.
    host.setRunOperation(stamped(operation, Timestamp::now(), host.liveReasoning(), host.liveNote(), host.speakerID()));
    host.flushStreamFrame(true);
    host.restartLiveReasoning();
    co_await finishOperation(host);
}

void describeShellOperation(OperationHost& host, const QString& command, const QString& title)
{
    const std::optional<ChatOperation> current = host.runOperation();
    if (!current)
        return;
    host.setRunOperation(describedAsShell(*current, command, title));
}

QCoro::Task<> finishOperation(OperationHost& host)
{
    const std::optional<ChatOperation> current = host.runOperation();
    if (!current)
        co_return;
    // Both lookups come before any change: when the run is gone, the operation stays current and
    // the note stays as it was.
    const std::optional<QList<ChatOperation>> earlier = host.currentRunOperations();
    if (!earlier)
        co_return;
    host.appendToCurrentRun(withoutSharedScreenshot(*current, *earlier), Timestamp::now());
    host.setRunOperation(std::nullopt);
    host.flushStreamFrame(true);
    host.clearLiveNote();
    // Saving comes after the append so that the finished step is part of what is written. The
    // result is dropped because persist reports its own failure.
    co_await host.persist();
}

}  // namespace OperationBookkeeping
