#pragma once

#include "base/RunContext.h"
#include "trace/OperationHost.h"

#include <functional>

class Workspace;
class WorkspaceSessions;

// The workspace side of a run's step bookkeeping, addressed to the session
// of the run it was made for.
class SessionOperationHost : public OperationHost {
public:
    // The first visual frame of a step; the visual monitor provides it. None without it.
    using InitialVisual = std::function<std::optional<OperationVisualSnapshot>(
        const RunContext& context, const ChatOperation& operation, const QJsonObject& arguments,
        const std::optional<QString>& stageNote)>;

    SessionOperationHost(Workspace& workspace, RunContext context, InitialVisual initialVisual = {});

    void flushStreamFrame(bool checkpoint) override;
    std::optional<ChatOperation> runOperation() const override;
    void setRunOperation(const std::optional<ChatOperation>& operation) override;
    QString liveReasoning() const override;
    QString liveNote() const override;
    void restartLiveReasoning() override;
    void clearLiveNote() override;
    std::optional<QUuid> speakerID() const override;
    std::optional<OperationVisualSnapshot> initialVisual(const ChatOperation& operation, const QJsonObject& arguments,
                                                         const std::optional<QString>& stageNote) override;
    void setLatestVisualOperation(const QUuid& id) override;
    void cancelPendingChromeFrame() override;
    std::optional<OperationVisualSnapshot::Source> monitorSource() const override;
    // Shows snapshot in the live monitor unless the user closed this run's monitor.
    void publishMonitor(const OperationVisualSnapshot& snapshot) override;
    std::optional<QList<ChatOperation>> currentRunOperations() const override;
    void appendToCurrentRun(const ChatOperation& operation, Timestamp traceUpdatedAt) override;
    QCoro::Task<bool> persist() override;

private:
    WorkspaceSessions& sessions() const;
    ConversationSession& session() const;

    Workspace& m_workspace;
    RunContext m_context;
    InitialVisual m_initialVisual;
};
