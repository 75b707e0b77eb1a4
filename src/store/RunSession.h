#pragma once

#include "base/RunContext.h"
#include "store/History.h"
#include "store/WorkspacePauseGate.h"
#include "trace/Approval.h"
#include "trace/ChatOperation.h"
#include "trace/ConversationSession.h"
#include "trace/StreamFrame.h"

#include <QUuid>
#include <optional>

class WorkspaceSessions;

// Read access to one conversation session: the session of a run (through
// WorkspaceSessions::of) or the one the window shows (WorkspaceSessions::shown).
// A run of this Workspace whose session was dropped reads a scratch session;
// a context of another Workspace reads the shown one. Used at once, never
// kept past the context it was made from.
class SessionView {
public:
    const ConversationSession& session() const;

    std::optional<QUuid> currentRun() const;
    // The Run record of the current run, none without one.
    const Run* running() const;
    std::optional<ChatOperation> runOperation() const;
    std::optional<Approval> approval() const;
    std::optional<Timestamp> pausedAt() const;
    int modelRounds() const;
    bool modelReplyUsesTools() const;
    bool isActive() const;
    std::optional<LiveVisualMonitor> liveVisualMonitor() const;
    QString activity() const;
    bool isCurrentChatRunning() const;
    bool canSteer() const;

    StreamFrame runFrame() const;
    std::optional<ReplyProgress> toolProgress() const;
    QString liveReasoning() const;
    QString liveNote() const;
    QString streamingText() const;
    std::optional<OperationCodePreview> preparingCodePreview() const;
    std::optional<ChatOperation> pendingDraft(const StreamFrame& frame) const;
    std::optional<InterruptedFileDraft> resumingDraft() const;

    // The history with every live run's pending trace and every paused
    // partial reply folded in; frame stands for this session's.
    History historySnapshot(History base, const StreamFrame* frame = nullptr) const;

protected:
    friend class WorkspaceSessions;
    SessionView(const WorkspaceSessions& sessions, const RunContext* context)
        : m_sessions(sessions), m_context(context)
    {
    }

    const WorkspaceSessions& m_sessions;
    const RunContext* m_context;
};

// Read and write access to the session of one run (WorkspaceSessions::of),
// or to the shown one for a command of the user (WorkspaceSessions::shownForUser).
class RunSession : public SessionView {
public:
    ConversationSession& session() const;

    void setCurrentRun(std::optional<QUuid> run) const;
    void setRunOperation(std::optional<ChatOperation> operation) const;
    void setApproval(std::optional<Approval> approval) const;
    void setPausedAt(std::optional<Timestamp> at) const;
    void setModelRounds(int rounds) const;
    void setModelReplyUsesTools(bool uses) const;
    void setTakingTask(std::optional<QJsonObject> role) const;
    void setLiveVisualMonitor(std::optional<LiveVisualMonitor> monitor) const;
    void dismissVisualMonitor() const;

    void setRunFrame(const StreamFrame& frame) const;
    // Keeps frame staged and publishes it within 32 ms, or at once for the
    // first reasoning, note or answer token and for a changed or withdrawn preview.
    void stageStreamFrame(const StreamFrame& frame, bool withdrawPreview) const;
    void flushStreamFrame(bool checkpoint) const;
    void setLiveReasoning(const QString& text) const;
    void setLiveNote(const QString& text) const;
    void setStreamingText(const QString& text) const;
    void setLastTextTokenAt(std::optional<Timestamp> at) const;
    void setActivity(const QString& activity) const;
    void selectPreviewCall(const QString& id, const QString& name, StreamFrame& frame) const;
    void clearPendingDrafts() const;
    // The code fence of the streamed answer that is being written as a file.
    void setDirectArtifactFence(std::optional<StreamingArtifactFence> fence) const;
    // The interrupted file draft a run continues with continue_file_draft:
    // each appended chunk replaces it; none when the chunk may not be appended
    // (the draft is kept as it was).
    void setResumingDraft(std::optional<InterruptedFileDraft> draft) const;
    std::optional<InterruptedFileDraft> appendToResumingDraft(const QString& chunk, bool truncated) const;

    // Pausing a streaming reply: holds the run still at its next pass of the
    // gate and keeps the partial reply for saves.
    PauseOutcome pause() const;
    // Lifts the pause and wakes every task at the gate; safe when nothing is paused.
    void resume() const;
    // Answers the card with approvalID in whichever live session holds it
    // (an outdated id does nothing); without an id, this session's.
    void resolve(bool allowed, std::optional<QUuid> approvalID = std::nullopt) const;
    // The text shown when a model request failed for good at the gateway;
    // a rejection's HTTP status is kept in the run (saved when the run ends).
    QString gatewayFailureReport(const QString& errorMessage, std::optional<qint64> rejectedStatus,
                                 const QUuid& conversation) const;

private:
    friend class WorkspaceSessions;
    RunSession(WorkspaceSessions& sessions, const RunContext* context);

    WorkspaceSessions& m_writable;
};
