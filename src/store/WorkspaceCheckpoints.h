#pragma once

#include "base/RunContext.h"
#include "trace/ConversationSession.h"
#include "trace/TaskCheckpoint.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>
#include <optional>

class Workspace;
class WorkspaceSessions;

// The trace records of a session's current run record: checkpoints,
// recovery notes and the gateway failure report. Each does nothing without
// a run record; the changes are saved. Owned by WorkspaceSessions. Main
// thread only.
class WorkspaceCheckpoints {
public:
    WorkspaceCheckpoints(WorkspaceSessions& sessions, Workspace& workspace);

    QCoro::Task<std::optional<QUuid>> start(RunContext context, TaskCheckpoint::Kind kind);
    QCoro::Task<> finish(RunContext context, QUuid checkpoint, TaskCheckpoint::Outcome outcome);
    QCoro::Task<> recordRecoveryNote(RunContext context, QString text);
    // The text shown when a model request failed for good at the gateway;
    // a rejection's HTTP status is kept in the run (saved when the run ends).
    QString gatewayFailureReport(const ConversationSession& session, const QString& errorMessage,
                                 std::optional<qint64> rejectedStatus, const QUuid& conversation);
    std::optional<QString> savedFilesAfterInterruption(const QUuid& conversation, const QUuid& runID) const;

private:
    WorkspaceSessions& m_sessions;
    Workspace& m_workspace;
};
