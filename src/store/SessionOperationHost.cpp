#include "store/SessionOperationHost.h"

#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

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
    return sessions().execution(&m_context);
}

void SessionOperationHost::flushStreamFrame(bool checkpoint)
{
    sessions().flushStreamFrame(checkpoint, &m_context);
}

std::optional<ChatOperation> SessionOperationHost::runOperation() const
{
    return sessions().runOperation(&m_context);
}

void SessionOperationHost::setRunOperation(const std::optional<ChatOperation>& operation)
{
    sessions().setRunOperation(operation, &m_context);
}

QString SessionOperationHost::liveReasoning() const
{
    return sessions().liveReasoning(&m_context);
}

QString SessionOperationHost::liveNote() const
{
    return sessions().liveNote(&m_context);
}

void SessionOperationHost::restartLiveReasoning()
{
    sessions().setLiveReasoning(QString(), &m_context);
}

void SessionOperationHost::clearLiveNote()
{
    sessions().setLiveNote(QString(), &m_context);
}

std::optional<QUuid> SessionOperationHost::speakerID() const
{
    return session().speakerID();
}

std::optional<OperationVisualSnapshot> SessionOperationHost::initialVisual(const ChatOperation& operation,
                                                                           const QJsonObject& arguments,
                                                                           const std::optional<QString>& stageNote)
{
    return m_initialVisual ? m_initialVisual(m_context, operation, arguments, stageNote) : std::nullopt;
}

void SessionOperationHost::setLatestVisualOperation(const QUuid& id)
{
    session().monitor.latestVisualOperation = id;
}

void SessionOperationHost::cancelPendingChromeFrame()
{
    if (session().monitor.pendingChromeFrame)
        session().monitor.pendingChromeFrame->cancel();
}

std::optional<OperationVisualSnapshot::Source> SessionOperationHost::monitorSource() const
{
    const std::optional<LiveVisualMonitor> monitor = sessions().liveVisualMonitor(&m_context);
    return monitor ? std::optional(monitor->snapshot.source) : std::nullopt;
}

void SessionOperationHost::publishMonitor(const OperationVisualSnapshot& snapshot)
{
    ConversationSession& current = session();
    if (!current.currentRun || current.monitor.dismissedRun == current.currentRun)
        return;
    sessions().setLiveVisualMonitor(LiveVisualMonitor{m_context.conversationId, *current.currentRun, snapshot},
                                    &m_context);
}

std::optional<QList<ChatOperation>> SessionOperationHost::currentRunOperations() const
{
    const Run* run = sessions().running(&m_context);
    if (!run)
        return std::nullopt;
    return run->operations.value_or(QList<ChatOperation>{});
}

void SessionOperationHost::appendToCurrentRun(const ChatOperation& operation, Timestamp traceUpdatedAt)
{
    const std::optional<QUuid> runID = sessions().currentRun(&m_context);
    if (!runID)
        return;
    m_workspace.modifyHistory([&](History& history) {
        Run* run = history.run(*runID);
        if (!run)
            return;
        if (!run->operations)
            run->operations = QList<ChatOperation>{};
        run->operations->append(operation);
        run->traceUpdatedAt = traceUpdatedAt;
    });
}

QCoro::Task<bool> SessionOperationHost::persist()
{
    return m_workspace.persist();
}
