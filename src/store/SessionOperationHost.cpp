/*
 * Connects a run's step bookkeeping to the workspace, using the stored context to find the run's
 * session anew on each call. Live text, the current operation and the monitor state are kept in
 * that session. Finished steps are moved into the Run record through modifyHistory, and saving
 * them is a separate call to persist.
 */
#include "store/SessionOperationHost.h"

#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <utility>

// The context is held by value, so the host does not depend on the caller's copy. The workspace is
// held by reference and must outlive the host.
SessionOperationHost::SessionOperationHost(Workspace& workspace, RunContext context, InitialVisual initialVisual)
    : m_workspace(workspace), m_context(std::move(context)), m_initialVisual(std::move(initialVisual))
{
}

WorkspaceSessions& SessionOperationHost::sessions() const
{
    return m_workspace.sessions();
}

ConversationSession& SessionOperationHost::session() const
{
    return sessions().of(m_context).session();
}

void SessionOperationHost::flushStreamFrame(bool checkpoint)
{
    sessions().of(m_context).flushStreamFrame(checkpoint);
}

std::optional<ChatOperation> SessionOperationHost::runOperation() const
{
    return sessions().of(m_context).runOperation();
}

void SessionOperationHost::setRunOperation(const std::optional<ChatOperation>& operation)
{
    sessions().of(m_context).setRunOperation(operation);
}

QString SessionOperationHost::liveReasoning() const
{
    return sessions().of(m_context).liveReasoning();
}

QString SessionOperationHost::liveNote() const
{
    return sessions().of(m_context).liveNote();
}

void SessionOperationHost::restartLiveReasoning()
{
    sessions().of(m_context).setLiveReasoning(QString());
}

void SessionOperationHost::clearLiveNote()
{
    sessions().of(m_context).setLiveNote(QString());
}

std::optional<QUuid> SessionOperationHost::speakerID() const
{
    return session().speakerID();
}

std::optional<OperationVisualSnapshot> SessionOperationHost::initialVisual(const ChatOperation& operation,
                                                                           const QJsonObject& arguments,
                                                                           const std::optional<QString>& stageNote)
{
    // Calling an empty std::function throws, so a host made without a provider answers none here.
    return m_initialVisual ? m_initialVisual(m_context, operation, arguments, stageNote) : std::nullopt;
}

void SessionOperationHost::setLatestVisualOperation(const QUuid& id)
{
    session().monitor.latestVisualOperation = id;
}

void SessionOperationHost::cancelPendingChromeFrame()
{
    // There may be no frame pending. The handle is only cancelled here and stays in the session.
    if (session().monitor.pendingChromeFrame)
        session().monitor.pendingChromeFrame->cancel();
}

std::optional<OperationVisualSnapshot::Source> SessionOperationHost::monitorSource() const
{
    const std::optional<LiveVisualMonitor> monitor = sessions().of(m_context).liveVisualMonitor();
    return monitor ? std::optional(monitor->snapshot.source) : std::nullopt;
}

void SessionOperationHost::publishMonitor(const OperationVisualSnapshot& snapshot)
{
    ConversationSession& current = session();
    // The first test also protects the dereference below. A monitor closed during run A stays
    // closed for A, but a following run B has another ID and shows its monitor again.
    if (!current.currentRun || current.monitor.dismissedRun == current.currentRun)
        return;
    sessions().of(m_context).setLiveVisualMonitor(LiveVisualMonitor{m_context.conversationId, *current.currentRun, snapshot});
}

std::optional<QList<ChatOperation>> SessionOperationHost::currentRunOperations() const
{
    const Run* run = sessions().of(m_context).running();
    if (!run)
        return std::nullopt;
    // An existing record without operations gives an empty list, while none is kept for a missing
    // record.
    return run->operations.value_or(QList<ChatOperation>{});
}

void SessionOperationHost::appendToCurrentRun(const ChatOperation& operation, Timestamp traceUpdatedAt)
{
    const std::optional<QUuid> runID = sessions().of(m_context).currentRun();
    // Leaving before the exchange below keeps the waiting steps in the session when there is no
    // current run.
    if (!runID)
        return;
    // Takes the waiting steps and empties the session's list in one move, so a later call does not
    // append them again.
    const QList<ChatOperation> following = std::exchange(session().followingSteps, {});
    m_workspace.modifyHistory([&](History& history) {
        Run* run = history.run(*runID);
        if (!run)
            return;
        if (!run->operations)
            run->operations = QList<ChatOperation>{};
        // The order matters: with A recorded, operation B and waiting steps C and D, the record
        // ends up as A, B, C, D.
        run->operations->append(operation);
        run->operations->append(following);
        run->traceUpdatedAt = traceUpdatedAt;
    });
}

QCoro::Task<bool> SessionOperationHost::persist()
{
    return m_workspace.persist();
}
