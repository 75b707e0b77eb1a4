#pragma once

#include "base/Access.h"
#include "base/RunContext.h"
#include "store/History.h"
#include "store/LiveRunsBeat.h"
#include "store/RunSession.h"
#include "store/SessionRouter.h"
#include "store/WorkspaceApprovals.h"
#include "store/WorkspaceCheckpoints.h"
#include "store/WorkspaceInspector.h"
#include "store/WorkspacePauseGate.h"
#include "store/WorkspaceStreamFrames.h"
#include "trace/Approval.h"
#include "trace/ChatOperation.h"
#include "trace/InspectorFileItem.h"
#include "trace/TaskCheckpoint.h"
#include "trace/StreamFrame.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Workspace;

// The live run state of the Workspace: its conversation sessions and the
// accessors that act on one of them. A run reaches its own session through
// of(context) only; the views read the shown session through shown(): the
// selected conversation's, else the oldest live one, else the idle one. A
// context of another Workspace acts on the shown session. Only writes to the
// shown session reach the published frame and operation. Main thread only.
class WorkspaceSessions : public QObject {
    Q_OBJECT

public:
    WorkspaceSessions(Workspace& workspace, Clock& clock);
    ~WorkspaceSessions() override;

    const SessionRouter& router() const { return m_router; }
    bool isProjected(const ConversationSession& session) const { return &session == &projected(); }

    // The session of the run that acts. A run of this Workspace whose session
    // was dropped acts on a scratch session; a context of another Workspace
    // acts on the shown session, as outside any run.
    RunSession of(const RunContext& context) { return RunSession(*this, &context); }
    SessionView of(const RunContext& context) const { return SessionView(*this, &context); }
    RunSession of(const RunContext&&) = delete;
    SessionView of(const RunContext&&) const = delete;
    // The session the window shows, read only: the selected conversation's,
    // else the oldest live one, else the idle one.
    SessionView shown() const { return SessionView(*this, nullptr); }
    // The shown session, for a command of the user (pause, stop, answer a card).
    RunSession shownForUser() { return RunSession(*this, nullptr); }
    // The context of the shown session's run, for a command of the user on the
    // shown chat that code acting for a run carries out (stop): of() on it
    // reaches the session shown now, whatever is selected later.
    RunContext shownContext() const;

    // Start and end of a run task. open() makes the conversation's session
    // when it has none, starts the run in it and returns the run's context;
    // close() releases its waits, keeps an interrupted run's streamed trace
    // (completed false), clears its live state, stamps the run's finish and
    // drops the session (the last one stays on screen as the idle session).
    RunContext open(const QUuid& conversation, const QUuid& runID, bool alwaysAsk, bool steerable,
                    std::optional<QUuid> continuingID = std::nullopt,
                    CancellationToken cancellation = CancellationToken());
    void close(const RunContext& context, bool completed);

    const std::optional<ChatOperation>& currentOperation() const { return m_currentOperation; }

    bool isConversationPaused(const QUuid& conversation) const
    {
        return m_pauseGate.isConversationPaused(conversation);
    }
    // At the app's end: keeps each live run's streamed answer as a cut-off
    // reply (see WorkspacePauseGate::keepStreamedReplies); the caller saves.
    bool keepStreamedReplies() { return m_pauseGate.keepStreamedReplies(); }
    QList<QueuedTurn> selectedQueue() const;

    // The step in progress of run's live session, changed by edit (which returns
    // whether it changed it) as the saves fold it in; false when none is live.
    bool editLiveStep(const QUuid& run, const std::function<bool(ChatOperation&)>& edit);

    // Steering: a message for the conversation's live run; false when it has none.
    bool deliverSteer(const QUuid& conversation, const Message& message);
    // Before a side effect: throws Cancelled for a stopped run and
    // TurnRedirected when a steering message waits to be taken in.
    void checkActionBoundary(const RunContext& context) const;

    // The published stream frame: the shown session's.
    const StreamFrame& streamFrame() const { return m_frames.published(); }
    // Folds a session's frame into run (the live trace, or an interrupted run's kept trace).
    void appendPendingTrace(Run& run, const ConversationSession& session, const StreamFrame& frame,
                            bool interrupted) const
    {
        m_frames.appendPendingTrace(run, session, frame, interrupted);
    }

    using PauseOutcome = ::PauseOutcome;
    // The pause gate: returns when the run's session is not paused; throws
    // Cancelled once the run is cancelled, paused or not.
    QCoro::Task<> waitForResume(RunContext context) { return m_pauseGate.waitForResume(std::move(context)); }

    // Approvals. requestApproval() shows the card in the run's session and
    // waits for the answer: true approves, false declines; a stopped run
    // wakes with Cancelled and its card is withdrawn.
    QCoro::Task<bool> requestApproval(RunContext context, Approval approval)
    {
        return m_approvals.request(std::move(context), std::move(approval));
    }
    // After every change of the access mode: full access answers every
    // pending ordinary approval of runs not started with alwaysAsk.
    void accessChanged(Access access) { m_approvals.accessChanged(access); }

    // The files a run of the shown conversation wrote or edited, with the
    // streamed drafts, the running step and the prepared preview while it is
    // live; empty for a run of another conversation or with nothing shown.
    QList<InspectorFileItem> inspectorItems(const Run& run) const { return m_inspector.items(run); }
    void setInspectorItemsBuilder(InspectorItemsBuilder builder) { m_inspector.setItemsBuilder(std::move(builder)); }

    // Checkpoints and recovery notes of the run's current run record; each
    // does nothing without one. The changes are saved.
    QCoro::Task<std::optional<QUuid>> startCheckpoint(RunContext context, TaskCheckpoint::Kind kind)
    {
        return m_checkpoints.start(std::move(context), kind);
    }
    QCoro::Task<> finishCheckpoint(RunContext context, QUuid checkpoint, TaskCheckpoint::Outcome outcome)
    {
        return m_checkpoints.finish(std::move(context), checkpoint, outcome);
    }
    QCoro::Task<> recordRecoveryNote(RunContext context, QString text)
    {
        return m_checkpoints.recordRecoveryNote(std::move(context), std::move(text));
    }
    std::optional<QString> savedFilesAfterInterruption(const QUuid& conversation, const QUuid& runID) const
    {
        return m_checkpoints.savedFilesAfterInterruption(conversation, runID);
    }

    // After every change of the selection.
    void selectionChanged(const std::optional<QUuid>& before, const std::optional<QUuid>& after);

signals:
    // Sent before a change of what the window shows.
    void aboutToChange();
    void streamFrameChanged();
    void currentOperationChanged();

private:
    friend class SessionView;
    friend class RunSession;
    friend class WorkspaceApprovals;
    friend class WorkspaceCheckpoints;
    friend class WorkspacePauseGate;
    using Context = const RunContext*;

    // The shown session, writable: reached through shownForUser() and the helpers.
    ConversationSession& projected() const;
    void setCurrentOperation(std::optional<ChatOperation> operation);

    // Reached through SessionView and RunSession; context none is the shown session.
    ConversationSession& execution(Context context) const;
    std::optional<QUuid> currentRun(Context context) const;
    void setCurrentRun(std::optional<QUuid> run, Context context);
    const Run* running(Context context) const;
    std::optional<ChatOperation> runOperation(Context context) const;
    void setRunOperation(std::optional<ChatOperation> operation, Context context);
    int modelRounds(Context context) const;
    void setModelRounds(int rounds, Context context);
    bool modelReplyUsesTools(Context context) const;
    void setModelReplyUsesTools(bool uses, Context context);
    bool isActive(Context context) const;
    void setTakingTask(std::optional<QJsonObject> role, Context context);
    void setLiveVisualMonitor(std::optional<LiveVisualMonitor> monitor, Context context);
    std::optional<LiveVisualMonitor> liveVisualMonitor(Context context) const;
    void dismissVisualMonitor(Context context);
    QString activity(Context context) const;
    bool isCurrentChatRunning(Context context) const;
    bool canSteer(Context context) const;

    void announceIfProjected(const ConversationSession& session);
    void publishProjected();
    void setSessionOperation(ConversationSession& session, std::optional<ChatOperation> operation);
    void setSessionCurrentRun(ConversationSession& session, std::optional<QUuid> run);
    // Tells the beat beside the history which runs go on now.
    void updateLiveRunsBeat();
    void setSessionMonitor(ConversationSession& session, std::optional<LiveVisualMonitor> monitor);
    Run* storedRun(const ConversationSession& session) const;

    Workspace& m_workspace;
    Clock& m_clock;
    SessionRouter m_router;
    WorkspaceStreamFrames m_frames;
    WorkspaceApprovals m_approvals;
    WorkspacePauseGate m_pauseGate;
    WorkspaceCheckpoints m_checkpoints;
    std::optional<ChatOperation> m_currentOperation;
    WorkspaceInspector m_inspector;
    std::unique_ptr<LiveRunsBeat> m_beat;
};
