// The trace records side of WorkspaceSessions: checkpoints, recovery notes
// and the gateway failure report of the current run.
#include "store/WorkspaceSessions.h"

#include "store/RunRecords.h"
#include "store/Workspace.h"

#include <QPointer>

QCoro::Task<std::optional<QUuid>> WorkspaceSessions::startCheckpoint(RunContext context, TaskCheckpoint::Kind kind)
{
    const std::optional<QUuid> runID = currentRun(&context);
    if (!runID || !m_workspace.history().run(*runID))
        co_return std::nullopt;
    QUuid id;
    m_workspace.modifyHistory([&](History& history) {
        Run* run = history.run(*runID);
        if (!run->checkpoints)
            run->checkpoints = QList<TaskCheckpoint>{};
        id = TaskCheckpoint::start(*run->checkpoints, kind);
    });
    co_await m_workspace.persist();
    co_return id;
}

QCoro::Task<> WorkspaceSessions::finishCheckpoint(RunContext context, QUuid checkpoint, TaskCheckpoint::Outcome outcome)
{
    const std::optional<QUuid> runID = currentRun(&context);
    Run* run = runID ? const_cast<History&>(m_workspace.history()).run(*runID) : nullptr;
    if (!run || !run->checkpoints)
        co_return;
    bool changed = false;
    m_workspace.modifyHistory([&](History&) { changed = TaskCheckpoint::finish(*run->checkpoints, checkpoint, outcome); });
    if (changed)
        co_await m_workspace.persist();
}

QCoro::Task<> WorkspaceSessions::recordRecoveryNote(RunContext context, QString text)
{
    ConversationSession& session = execution(&context);
    Run* run = storedRun(session);
    if (!run)
        co_return;
    const std::optional<QUuid> speaker = session.speakerID();
    const QList<TaskRun::Operation> operations = runrecords::taskRun(*run).operations;
    m_workspace.modifyHistory([&](History&) {
        if (!run->gatewayRetryNotes)
            run->gatewayRetryNotes = QList<GatewayRetryNote>{};
        run->gatewayRetryNotes->append(
            GatewayRetryNote{text, GatewayFailureReport::operationsOf(operations, speaker), speaker});
    });
    m_frames.flush(session, true);
    StreamFrame frame = session.frame;
    frame.activity = text;
    m_frames.write(session, frame);
    co_await m_workspace.persist();
}

QString WorkspaceSessions::gatewayFailureReport(const QString& errorMessage, std::optional<qint64> rejectedStatus,
                                                const QUuid& conversation, Context context)
{
    Run* run = storedRun(execution(context));
    if (!run)
        return errorMessage;
    if (rejectedStatus)
        m_workspace.modifyHistory([&](History&) { run->failedGatewayStatus = rejectedStatus; });
    const TaskRun task = runrecords::taskRun(*run);
    return GatewayFailureReport::text(errorMessage, &task, savedFilesAfterInterruption(conversation, run->id));
}

std::optional<QString> WorkspaceSessions::savedFilesAfterInterruption(const QUuid& conversation,
                                                                      const QUuid& runID) const
{
    return GatewayFailureReport::savedFilesAfterInterruption(runrecords::deliveredFiles(m_workspace.history().files),
                                                             conversation, runID);
}
