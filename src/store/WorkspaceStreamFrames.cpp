// The stream frame side of WorkspaceSessions: staging, publishing, the
// direct setters, streamed tool-call previews and the live trace.
#include "store/WorkspaceSessions.h"

#include "base/Clock.h"
#include "store/Workspace.h"
#include "trace/PendingTrace.h"
#include "trace/StreamFrameStaging.h"

#include <QPointer>

void WorkspaceSessions::writeFrame(ConversationSession& session, const StreamFrame& frame)
{
    session.frame = frame;
    if (isProjected(session) && !(m_streamFrame == frame)) {
        m_streamFrame = frame;
        emit streamFrameChanged();
    }
}

StreamFrame WorkspaceSessions::runFrame(Context context) const
{
    return execution(context).frame;
}

void WorkspaceSessions::setRunFrame(const StreamFrame& frame, Context context)
{
    writeFrame(execution(context), frame);
}

void WorkspaceSessions::stageStreamFrame(const StreamFrame& frame, bool withdrawPreview, Context context)
{
    ConversationSession& session = execution(context);
    const StreamFrame& previous = session.staging.staged ? *session.staging.staged : session.frame;
    const bool previewChanged = StreamFrameStaging::previewTargetChanged(previous, frame);
    const bool first = StreamFrameStaging::firstSignal(session.frame, frame);
    session.staging.staged = frame;
    if (previewChanged || withdrawPreview)
        session.staging.nextTraceSave.reset();
    if (first || previewChanged || withdrawPreview) {
        flush(session, true);
        return;
    }
    if (session.staging.task)
        return;
    QPointer<WorkspaceSessions> self(this);
    std::weak_ptr<ConversationSession> weak = m_router.share(&session);
    session.staging.task = m_clock.schedule(StreamFrameStaging::publishDelayMs, [self, weak] {
        const std::shared_ptr<ConversationSession> held = weak.lock();
        if (!self || !held)
            return;
        held->staging.task.reset();
        self->flush(*held, true);
    });
}

void WorkspaceSessions::flushStreamFrame(bool checkpoint, Context context)
{
    flush(execution(context), checkpoint);
}

void WorkspaceSessions::flush(ConversationSession& session, bool checkpoint)
{
    if (session.staging.task)
        m_clock.cancel(*std::exchange(session.staging.task, std::nullopt));
    if (!session.staging.staged)
        return;
    const StreamFrame frame = *std::exchange(session.staging.staged, std::nullopt);
    if (checkpoint)
        saveLiveTraceIfNeeded(session, frame);
    writeFrame(session, frame);
}

void WorkspaceSessions::saveLiveTraceIfNeeded(ConversationSession& session, const StreamFrame& frame)
{
    if (!StreamFrameStaging::takeTraceSave(session, frame, Timestamp::fromDateTime(m_clock.now())))
        return;
    History snapshot = m_workspace.history();
    snapshot.selected = m_workspace.selected();
    const RunContext context{&m_workspace, &session, {}, {}, CancellationToken::none(), 0};
    m_workspace.saveCoalescing(historySnapshot(std::move(snapshot), &context, &frame));
}

History WorkspaceSessions::historySnapshot(History base, Context context, const StreamFrame* frame) const
{
    const ConversationSession* current = &execution(context);
    QList<ConversationSession*> sessions = m_router.live();
    if (sessions.isEmpty())
        sessions.append(&m_router.idle());
    for (const ConversationSession* session : sessions) {
        if (session->currentRun) {
            for (Run& run : base.runs) {
                if (run.id != *session->currentRun)
                    continue;
                if (!run.finishedAt) {
                    const StreamFrame& chosen = (session == current && frame) ? *frame
                        : session->staging.staged                                ? *session->staging.staged
                                                                              : session->frame;
                    appendPendingTrace(run, *session, chosen, false);
                }
                break;
            }
        }
        if (session->pauseGate.snapshot) {
            if (Conversation* conversation = base.conversation(session->pauseGate.snapshot->chat)) {
                try {
                    conversation->messages.append(Message::fromJson(session->pauseGate.snapshot->message));
                } catch (const std::exception&) {
                    // A partial reply that cannot be read back is left out of the save.
                }
            }
        }
    }
    return base;
}

void WorkspaceSessions::appendPendingTrace(Run& run, const ConversationSession& session, const StreamFrame& frame,
                                           bool interrupted) const
{
    PendingTrace::append(run, session, frame, interrupted, Timestamp::fromDateTime(m_clock.now()));
}

// Direct setters: the staged frame is applied first.

std::optional<ReplyProgress> WorkspaceSessions::toolProgress(Context context) const
{
    return execution(context).frame.toolProgress;
}

QString WorkspaceSessions::liveReasoning(Context context) const
{
    return execution(context).frame.liveReasoning;
}

void WorkspaceSessions::setLiveReasoning(const QString& text, Context context)
{
    ConversationSession& session = execution(context);
    flush(session, true);
    StreamFrame frame = session.frame;
    frame.reasoningFences = {};
    frame.liveReasoning = text;
    frame.reasoningFences.consume(text);
    writeFrame(session, frame);
}

QString WorkspaceSessions::liveNote(Context context) const
{
    return execution(context).frame.liveNote;
}

void WorkspaceSessions::setLiveNote(const QString& text, Context context)
{
    ConversationSession& session = execution(context);
    flush(session, true);
    StreamFrame frame = session.frame;
    frame.liveNote = text;
    writeFrame(session, frame);
}

QString WorkspaceSessions::streamingText(Context context) const
{
    return execution(context).frame.streamingText;
}

void WorkspaceSessions::setStreamingText(const QString& text, Context context)
{
    ConversationSession& session = execution(context);
    flush(session, true);
    StreamFrame frame = session.frame;
    frame.textFences = {};
    frame.streamingText = text;
    frame.textFences.consume(text);
    writeFrame(session, frame);
}

void WorkspaceSessions::setLastTextTokenAt(std::optional<Timestamp> at, Context context)
{
    ConversationSession& session = execution(context);
    flush(session, true);
    StreamFrame frame = session.frame;
    frame.lastTextTokenAt = at;
    writeFrame(session, frame);
}

void WorkspaceSessions::setActivity(const QString& activity, Context context)
{
    ConversationSession& session = execution(context);
    flush(session, true);
    StreamFrame frame = session.frame;
    frame.activity = activity;
    writeFrame(session, frame);
}

std::optional<OperationCodePreview> WorkspaceSessions::preparingCodePreview(Context context) const
{
    return execution(context).frame.preparingCodePreview;
}

std::optional<ChatOperation> WorkspaceSessions::pendingDraft(const StreamFrame& frame, Context context) const
{
    return PendingTrace::pendingDraft(frame, execution(context).speakerID());
}

void WorkspaceSessions::selectPreviewCall(const QString& id, const QString& name, StreamFrame& frame, Context context)
{
    PendingTrace::selectPreviewCall(execution(context), id, name, frame);
}

void WorkspaceSessions::clearPendingDrafts(Context context)
{
    clearDrafts(execution(context));
}

void WorkspaceSessions::clearDrafts(ConversationSession& session)
{
    session.drafts = {};
    flush(session, true);
    StreamFrame frame = session.frame;
    frame.toolProgress.reset();
    writeFrame(session, frame);
    flush(session, true);
    frame.preparingCodePreview.reset();
    writeFrame(session, frame);
    flush(session, true);
    frame.preparingToolTarget.reset();
    writeFrame(session, frame);
}

void WorkspaceSessions::setDirectArtifactFence(std::optional<StreamingArtifactFence> fence, Context context)
{
    execution(context).drafts.directArtifactFence = std::move(fence);
}

void WorkspaceSessions::setResumingDraft(std::optional<InterruptedFileDraft> draft, Context context)
{
    execution(context).resumeDraft(std::move(draft));
}

std::optional<InterruptedFileDraft> WorkspaceSessions::resumingDraft(Context context) const
{
    return execution(context).resumingDraft;
}

std::optional<InterruptedFileDraft> WorkspaceSessions::appendToResumingDraft(const QString& chunk, bool truncated,
                                                                            Context context)
{
    ConversationSession& session = execution(context);
    if (!session.resumingDraft)
        return std::nullopt;
    std::optional<InterruptedFileDraft> next = session.resumingDraft->appending(chunk, truncated);
    if (next)
        session.resumeDraft(next);
    return next;
}
