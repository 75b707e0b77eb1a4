/*
 * Writes checkpoints, recovery notes and gateway failures into the run record behind a session. A
 * RunContext leads to the session, the session to its current run, and changes to that run go
 * through Workspace::modifyHistory(). The three coroutines then await persist(), whereas
 * gatewayFailureReport() is synchronous and leaves saving to a later save.
 */
#include "store/WorkspaceCheckpoints.h"

#include "store/RunRecords.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

WorkspaceCheckpoints::WorkspaceCheckpoints(WorkspaceSessions& sessions, Workspace& workspace)
    : m_sessions(sessions), m_workspace(workspace)
{
}

QCoro::Task<std::optional<QUuid>> WorkspaceCheckpoints::start(RunContext context, TaskCheckpoint::Kind kind)
{
    const std::optional<QUuid> runID = m_sessions.execution(&context).currentRun;
    // Checked up front because the lambda below dereferences the looked-up run without a test of
    // its own.
    if (!runID || !m_workspace.history().run(*runID))
        co_return std::nullopt;
    QUuid id;
    m_workspace.modifyHistory([&](History& history) {
        Run* run = history.run(*runID);
        // The list is optional and is created with the first checkpoint; finish() returns early
        // for a run that has none.
        if (!run->checkpoints())
            run->extras().checkpoints = QList<TaskCheckpoint>{};
        id = TaskCheckpoint::start(*run->extras().checkpoints, kind);
    });
    co_await m_workspace.persist();
    co_return id;
}

QCoro::Task<> WorkspaceCheckpoints::finish(RunContext context, QUuid checkpoint, TaskCheckpoint::Outcome outcome)
{
    Run* run = m_sessions.storedRun(m_sessions.execution(&context));
    if (!run || !run->checkpoints())
        co_return;
    bool changed = false;
    m_workspace.modifyHistory([&](History&) { changed = TaskCheckpoint::finish(*run->extras().checkpoints, checkpoint, outcome); });
    // An outcome that altered nothing costs no disk write.
    if (changed)
        co_await m_workspace.persist();
}

QCoro::Task<> WorkspaceCheckpoints::recordRecoveryNote(RunContext context, QString text)
{
    ConversationSession& session = m_sessions.execution(&context);
    Run* run = m_sessions.storedRun(session);
    if (!run)
        co_return;
    const std::optional<QUuid> speaker = session.speakerID();
    // Taken before the note is added, so the note describes the operations recorded up to this
    // moment.
    const QList<TaskRun::Operation> operations = runrecords::taskRun(*run).operations;
    m_workspace.modifyHistory([&](History&) {
        if (!run->gatewayRetryNotes())
            run->extras().gatewayRetryNotes = QList<GatewayRetryNote>{};
        run->extras().gatewayRetryNotes->append(
            GatewayRetryNote{text, GatewayFailureReport::operationsOf(operations, speaker), speaker});
    });
    WorkspaceStreamFrames& frames = m_sessions.m_frames;
    // Flush first, then copy: the copy must start from the flushed frame, or writing it back with
    // the new activity could undo what the flush put there.
    frames.flush(session, true);
    StreamFrame frame = session.frame;
    frame.activity = text;
    frames.write(session, frame);
    co_await m_workspace.persist();
}

QString WorkspaceCheckpoints::gatewayFailureReport(const ConversationSession& session, const QString& errorMessage,
                                                   std::optional<qint64> rejectedStatus, const QUuid& conversation)
{
    Run* run = m_sessions.storedRun(session);
    if (!run)
        return errorMessage;
    if (rejectedStatus)
        m_workspace.modifyHistory([&](History&) { run->extras().failedGatewayStatus = rejectedStatus; });
    // Built after the status is stored, so the report is drawn from a run that already carries it.
    const TaskRun task = runrecords::taskRun(*run);
    return GatewayFailureReport::text(errorMessage, &task, savedFilesAfterInterruption(conversation, run->id));
}

std::optional<QString> WorkspaceCheckpoints::savedFilesAfterInterruption(const QUuid& conversation,
                                                                         const QUuid& runID) const
{
    return GatewayFailureReport::savedFilesAfterInterruption(runrecords::deliveredFiles(m_workspace.history().files),
                                                             conversation, runID);
}
