#pragma once

#include "base/Access.h"
#include "base/RunContext.h"
#include "store/History.h"
#include "store/SessionRouter.h"
#include "trace/Approval.h"
#include "trace/ChatOperation.h"
#include "trace/InspectorFileItem.h"
#include "trace/TaskCheckpoint.h"
#include "trace/StreamFrame.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>
#include <optional>

class Clock;
class Workspace;

// The live run state of the Workspace: its conversation sessions and the
// accessors that act on one of them. Every accessor that may act for a run
// takes that run's RunContext; with none (or one of another Workspace) it
// acts on the projected session: the selected conversation's, else the
// oldest live one, else the idle one. Only writes to the projected session
// reach the published frame and operation. Main thread only.
class WorkspaceSessions : public QObject {
    Q_OBJECT

public:
    WorkspaceSessions(Workspace& workspace, Clock& clock);
    ~WorkspaceSessions() override;

    using Context = const RunContext*;

    const SessionRouter& router() const { return m_router; }
    ConversationSession& execution(Context context = nullptr) const;
    ConversationSession& projected() const;
    bool isProjected(const ConversationSession& session) const { return &session == &projected(); }

    // Start and end of a run task. open() makes the conversation's session
    // when it has none, starts the run in it and returns the run's context;
    // close() releases its waits, keeps an interrupted run's streamed trace
    // (completed false), clears its live state, stamps the run's finish and
    // drops the session (the last one stays on screen as the idle session).
    RunContext open(const QUuid& conversation, const QUuid& runID, bool alwaysAsk, bool steerable,
                    std::optional<QUuid> continuingID = std::nullopt,
                    CancellationToken cancellation = CancellationToken());
    void close(const RunContext& context, bool completed);

    // Routed accessors.
    std::optional<QUuid> currentRun(Context context = nullptr) const;
    void setCurrentRun(std::optional<QUuid> run, Context context = nullptr);
    // The Run record of the current run, none without one.
    const Run* running(Context context = nullptr) const;
    std::optional<ChatOperation> runOperation(Context context = nullptr) const;
    void setRunOperation(std::optional<ChatOperation> operation, Context context = nullptr);
    const std::optional<ChatOperation>& currentOperation() const { return m_currentOperation; }
    void setCurrentOperation(std::optional<ChatOperation> operation);
    std::optional<Approval> approval(Context context = nullptr) const;
    void setApproval(std::optional<Approval> approval, Context context = nullptr);
    std::optional<Timestamp> pausedAt(Context context = nullptr) const;
    void setPausedAt(std::optional<Timestamp> at, Context context = nullptr);
    int modelRounds(Context context = nullptr) const;
    void setModelRounds(int rounds, Context context = nullptr);
    bool modelReplyUsesTools(Context context = nullptr) const;
    void setModelReplyUsesTools(bool uses, Context context = nullptr);
    bool isActive(Context context = nullptr) const;
    void setTakingTask(std::optional<QJsonObject> role, Context context = nullptr);
    void setLiveVisualMonitor(std::optional<LiveVisualMonitor> monitor, Context context = nullptr);
    std::optional<LiveVisualMonitor> liveVisualMonitor(Context context = nullptr) const;
    void dismissVisualMonitor(Context context = nullptr);
    QString activity(Context context = nullptr) const;

    bool isConversationPaused(const QUuid& conversation) const;
    bool isCurrentChatRunning(Context context = nullptr) const;
    bool canSteer(Context context = nullptr) const;
    QList<QueuedTurn> selectedQueue() const;

    // Steering: a message for the conversation's live run; false when it has none.
    bool deliverSteer(const QUuid& conversation, const Message& message);
    // Before a side effect: throws Cancelled for a stopped run and
    // TurnRedirected when a steering message waits to be taken in.
    void checkActionBoundary(const RunContext& context) const;

    // Stream frame (the published one and the routed frame of a session).
    const StreamFrame& streamFrame() const { return m_streamFrame; }
    StreamFrame runFrame(Context context = nullptr) const;
    void setRunFrame(const StreamFrame& frame, Context context = nullptr);
    // Keeps frame staged and publishes it within 32 ms, or at once for the
    // first reasoning, note or answer token and for a changed or withdrawn preview.
    void stageStreamFrame(const StreamFrame& frame, bool withdrawPreview, Context context = nullptr);
    void flushStreamFrame(bool checkpoint, Context context = nullptr);
    std::optional<ReplyProgress> toolProgress(Context context = nullptr) const;
    QString liveReasoning(Context context = nullptr) const;
    void setLiveReasoning(const QString& text, Context context = nullptr);
    QString liveNote(Context context = nullptr) const;
    void setLiveNote(const QString& text, Context context = nullptr);
    QString streamingText(Context context = nullptr) const;
    void setStreamingText(const QString& text, Context context = nullptr);
    void setLastTextTokenAt(std::optional<Timestamp> at, Context context = nullptr);
    void setActivity(const QString& activity, Context context = nullptr);
    std::optional<OperationCodePreview> preparingCodePreview(Context context = nullptr) const;
    std::optional<ChatOperation> pendingDraft(const StreamFrame& frame, Context context = nullptr) const;
    void selectPreviewCall(const QString& id, const QString& name, StreamFrame& frame, Context context = nullptr);
    void clearPendingDrafts(Context context = nullptr);
    // The code fence of the streamed answer that is being written as a file.
    void setDirectArtifactFence(std::optional<StreamingArtifactFence> fence, Context context = nullptr);
    // The interrupted file draft a run continues with continue_file_draft:
    // each appended chunk replaces it; none when the chunk may not be appended
    // (the draft is kept as it was).
    void setResumingDraft(std::optional<InterruptedFileDraft> draft, Context context = nullptr);
    std::optional<InterruptedFileDraft> resumingDraft(Context context = nullptr) const;
    std::optional<InterruptedFileDraft> appendToResumingDraft(const QString& chunk, bool truncated,
                                                              Context context = nullptr);

    // The history with every live run's pending trace and every paused
    // partial reply folded in; frame stands for the current session's.
    History historySnapshot(History base, Context context = nullptr, const StreamFrame* frame = nullptr) const;
    // Folds a session's frame into run (the live trace, or an interrupted run's kept trace).
    void appendPendingTrace(Run& run, const ConversationSession& session, const StreamFrame& frame,
                            bool interrupted) const;

    // Pausing a streaming reply. pause() holds the run still at its next
    // pass of the gate and keeps the partial reply for saves; where the run
    // cannot hold still safely it changes nothing and answers stopInstead.
    enum class PauseOutcome { paused, unchanged, stopInstead };
    PauseOutcome pause(Context context = nullptr);
    // Lifts the pause and wakes every task at the gate; safe when nothing is paused.
    void resume(Context context = nullptr);
    // The pause gate: returns when the run's session is not paused; throws
    // Cancelled once the run is cancelled, paused or not.
    QCoro::Task<> waitForResume(RunContext context);

    // Approvals. requestApproval() shows the card in the run's session and
    // waits for the answer: true approves, false declines; a stopped run
    // wakes with Cancelled and its card is withdrawn.
    QCoro::Task<bool> requestApproval(RunContext context, Approval approval);
    // Answers the card with approvalID in whichever live session holds it
    // (an outdated id does nothing); without an id, the routed session's.
    void resolve(bool allowed, std::optional<QUuid> approvalID = std::nullopt, Context context = nullptr);
    // After every change of the access mode: full access answers every
    // pending ordinary approval of runs not started with alwaysAsk.
    void accessChanged(Access access);

    // The files a run of the shown conversation wrote or edited, with the
    // streamed drafts, the running step and the prepared preview while it is
    // live; empty for a run of another conversation or with nothing shown.
    QList<InspectorFileItem> inspectorItems(const Run& run) const;
    void setInspectorItemsBuilder(InspectorItemsBuilder builder) { m_inspectorItems = std::move(builder); }

    // Checkpoints and recovery notes of the run's current run record; each
    // does nothing without one. The changes are saved.
    QCoro::Task<std::optional<QUuid>> startCheckpoint(RunContext context, TaskCheckpoint::Kind kind);
    QCoro::Task<> finishCheckpoint(RunContext context, QUuid checkpoint, TaskCheckpoint::Outcome outcome);
    QCoro::Task<> recordRecoveryNote(RunContext context, QString text);
    // The text shown when a model request failed for good at the gateway;
    // a rejection's HTTP status is kept in the run (saved when the run ends).
    QString gatewayFailureReport(const QString& errorMessage, std::optional<qint64> rejectedStatus,
                                 const QUuid& conversation, Context context = nullptr);
    std::optional<QString> savedFilesAfterInterruption(const QUuid& conversation, const QUuid& runID) const;

    // After every change of the selection.
    void selectionChanged(const std::optional<QUuid>& before, const std::optional<QUuid>& after);

signals:
    // Sent before a change of what the window shows.
    void aboutToChange();
    void streamFrameChanged();
    void currentOperationChanged();

private:
    void announceIfProjected(const ConversationSession& session);
    void writeFrame(ConversationSession& session, const StreamFrame& frame);
    void flush(ConversationSession& session, bool checkpoint);
    void saveLiveTraceIfNeeded(ConversationSession& session, const StreamFrame& frame);
    void publishProjected();
    void setSessionOperation(ConversationSession& session, std::optional<ChatOperation> operation);
    void setSessionCurrentRun(ConversationSession& session, std::optional<QUuid> run);
    void setSessionMonitor(ConversationSession& session, std::optional<LiveVisualMonitor> monitor);
    void resolveIn(ConversationSession& session, bool allowed);
    void resumeIn(ConversationSession& session);
    void clearDrafts(ConversationSession& session);
    Run* storedRun(const ConversationSession& session) const;

    Workspace& m_workspace;
    Clock& m_clock;
    SessionRouter m_router;
    StreamFrame m_streamFrame;
    std::optional<ChatOperation> m_currentOperation;
    InspectorItemsBuilder m_inspectorItems;
};
