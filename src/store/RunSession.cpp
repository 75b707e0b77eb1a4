/*
 * Gives callers one handle for reading and changing a conversation session, chosen by the context
 * pointer stored in the view. No session is cached: each call resolves it again, either through
 * session() or by passing the context to WorkspaceSessions. Simple values are read straight from
 * the session, while most writes go through the part of WorkspaceSessions in charge of them, such
 * as the frames, the approvals or the pause gate. The setters are const because they change the
 * session and not the handle.
 */
#include "store/RunSession.h"

#include "store/WorkspaceSessions.h"
#include "trace/PendingTrace.h"

// Both references name the same object. The base keeps it const for reading, so a second, mutable
// one is needed for the writes.
RunSession::RunSession(WorkspaceSessions& sessions, const RunContext* context)
    : SessionView(sessions, context), m_writable(sessions)
{
}

// The const result keeps holders of a plain SessionView from changing the session.
const ConversationSession& SessionView::session() const
{
    return m_sessions.execution(m_context);
}

std::optional<QUuid> SessionView::currentRun() const
{
    return m_sessions.currentRun(m_context);
}

const Run* SessionView::running() const
{
    return m_sessions.running(m_context);
}

std::optional<ChatOperation> SessionView::runOperation() const
{
    return m_sessions.runOperation(m_context);
}

std::optional<Approval> SessionView::approval() const
{
    return session().approval;
}

std::optional<Timestamp> SessionView::pausedAt() const
{
    return session().pauseGate.at;
}

int SessionView::modelRounds() const
{
    return m_sessions.modelRounds(m_context);
}

bool SessionView::modelReplyUsesTools() const
{
    return m_sessions.modelReplyUsesTools(m_context);
}

bool SessionView::isActive() const
{
    return m_sessions.isActive(m_context);
}

std::optional<LiveVisualMonitor> SessionView::liveVisualMonitor() const
{
    return m_sessions.liveVisualMonitor(m_context);
}

QString SessionView::activity() const
{
    return m_sessions.activity(m_context);
}

bool SessionView::isCurrentChatRunning() const
{
    return m_sessions.isCurrentChatRunning(m_context);
}

bool SessionView::canSteer() const
{
    return m_sessions.canSteer(m_context);
}

// Returns a copy, so edits to it reach the session only when it is handed back, for example
// through setRunFrame.
StreamFrame SessionView::runFrame() const
{
    return session().frame;
}

std::optional<ReplyProgress> SessionView::toolProgress() const
{
    return session().frame.toolProgress;
}

QString SessionView::liveReasoning() const
{
    return session().frame.liveReasoning;
}

QString SessionView::liveNote() const
{
    return session().frame.liveNote;
}

QString SessionView::streamingText() const
{
    return session().frame.streamingText;
}

std::optional<OperationCodePreview> SessionView::preparingCodePreview() const
{
    return session().frame.preparingCodePreview;
}

// Works on the frame passed in, which may differ from the session's own; only the speaker comes
// from the session.
std::optional<ChatOperation> SessionView::pendingDraft(const StreamFrame& frame) const
{
    return PendingTrace::pendingDraft(frame, session().speakerID());
}

std::optional<InterruptedFileDraft> SessionView::resumingDraft() const
{
    return session().resumingDraft;
}

// base is taken by value and moved on, so a caller that passes a copy keeps its own history
// unchanged. A null frame is the default and means that no replacement for this session's frame is
// given.
History SessionView::historySnapshot(History base, const StreamFrame* frame) const
{
    return m_sessions.m_frames.historySnapshot(std::move(base), session(), frame);
}

// Hides the base method and does not override it, as neither is virtual. Readers inherited from
// SessionView still call the const version, but both resolve the same context, so a write made
// here shows up in later reads.
ConversationSession& RunSession::session() const
{
    return m_writable.execution(m_context);
}

void RunSession::setCurrentRun(std::optional<QUuid> run) const
{
    m_writable.setCurrentRun(std::move(run), m_context);
}

void RunSession::setRunOperation(std::optional<ChatOperation> operation) const
{
    m_writable.setRunOperation(std::move(operation), m_context);
}

void RunSession::setApproval(std::optional<Approval> approval) const
{
    m_writable.m_approvals.set(session(), std::move(approval));
}

void RunSession::setPausedAt(std::optional<Timestamp> at) const
{
    m_writable.m_pauseGate.setPausedAt(session(), std::move(at));
}

void RunSession::setModelRounds(int rounds) const
{
    m_writable.setModelRounds(rounds, m_context);
}

void RunSession::setModelReplyUsesTools(bool uses) const
{
    m_writable.setModelReplyUsesTools(uses, m_context);
}

void RunSession::setTakingTask(std::optional<QJsonObject> role) const
{
    m_writable.setTakingTask(std::move(role), m_context);
}

void RunSession::setLiveVisualMonitor(std::optional<LiveVisualMonitor> monitor) const
{
    m_writable.setLiveVisualMonitor(std::move(monitor), m_context);
}

void RunSession::dismissVisualMonitor() const
{
    m_writable.dismissVisualMonitor(m_context);
}

// Replaces the whole frame. To change one field, read runFrame(), edit the copy and pass it back,
// or the other fields are lost.
void RunSession::setRunFrame(const StreamFrame& frame) const
{
    m_writable.m_frames.write(session(), frame);
}

void RunSession::stageStreamFrame(const StreamFrame& frame, bool withdrawPreview) const
{
    m_writable.m_frames.stage(session(), frame, withdrawPreview);
}

void RunSession::flushStreamFrame(bool checkpoint) const
{
    m_writable.m_frames.flush(session(), checkpoint);
}

void RunSession::setLiveReasoning(const QString& text) const
{
    m_writable.m_frames.setLiveReasoning(session(), text);
}

void RunSession::setLiveNote(const QString& text) const
{
    m_writable.m_frames.setLiveNote(session(), text);
}

void RunSession::setStreamingText(const QString& text) const
{
    m_writable.m_frames.setStreamingText(session(), text);
}

void RunSession::setLastTextTokenAt(std::optional<Timestamp> at) const
{
    m_writable.m_frames.setLastTextTokenAt(session(), std::move(at));
}

void RunSession::setActivity(const QString& activity) const
{
    m_writable.m_frames.setActivity(session(), activity);
}

// frame is the caller's own object, passed by mutable reference next to the session, so do not
// expect it to be unchanged afterwards.
void RunSession::selectPreviewCall(const QString& id, const QString& name, StreamFrame& frame) const
{
    PendingTrace::selectPreviewCall(session(), id, name, frame);
}

void RunSession::clearPendingDrafts() const
{
    m_writable.m_frames.clearDrafts(session());
}

// Stored directly in the session's drafts, without going through the frames; passing none clears
// it.
void RunSession::setDirectArtifactFence(std::optional<StreamingArtifactFence> fence) const
{
    session().drafts.directArtifactFence = std::move(fence);
}

void RunSession::setResumingDraft(std::optional<InterruptedFileDraft> draft) const
{
    session().resumeDraft(std::move(draft));
}

// Builds a new draft from the held one and swaps it in only on success. None is returned both when
// no draft is held and when the chunk is refused, so the result alone does not tell these cases
// apart.
std::optional<InterruptedFileDraft> RunSession::appendToResumingDraft(const QString& chunk, bool truncated) const
{
    // Resolved once, so that the check, the append and the replacement all act on the same
    // session.
    ConversationSession& held = session();
    if (!held.resumingDraft)
        return std::nullopt;
    std::optional<InterruptedFileDraft> next = held.resumingDraft->appending(chunk, truncated);
    // Passed as a copy, because next is also the return value.
    if (next)
        held.resumeDraft(next);
    return next;
}

PauseOutcome RunSession::pause() const
{
    return m_writable.m_pauseGate.pause(session());
}

void RunSession::resume() const
{
    m_writable.m_pauseGate.resume(session());
}

// The ID is forwarded unchecked together with this session, since the card it names may belong to
// another live session.
void RunSession::resolve(bool allowed, std::optional<QUuid> approvalID) const
{
    m_writable.m_approvals.resolve(session(), allowed, approvalID);
}

QString RunSession::gatewayFailureReport(const QString& errorMessage, std::optional<qint64> rejectedStatus,
                                        const QUuid& conversation) const
{
    return m_writable.m_checkpoints.gatewayFailureReport(session(), errorMessage, rejectedStatus, conversation);
}
