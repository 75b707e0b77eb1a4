/*
 * Carries a session's stream frame from the stage to the session and, for the shown session, to
 * the published copy that listeners read. stage keeps the newest frame and either flushes it now
 * or leaves a timer to do so; flush empties the stage, may save the live trace and then calls
 * write, which publishes. The direct setters flush first and then write a changed copy of the
 * session's frame. Saves work on a copy of the history with the pending traces folded in, so the
 * workspace's own history does not change.
 */
#include "store/WorkspaceStreamFrames.h"

#include "base/Clock.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/PendingTrace.h"
#include "trace/StreamFrameStaging.h"

#include <QPointer>

WorkspaceStreamFrames::WorkspaceStreamFrames(WorkspaceSessions& sessions, Workspace& workspace, Clock& clock)
    : m_sessions(sessions), m_workspace(workspace), m_clock(clock)
{
}

void WorkspaceStreamFrames::publish(const StreamFrame& shown)
{
    // The frame is stored before the signal, so a listener that reads published() gets the new
    // one. An equal frame sends no signal.
    if (!(m_published == shown)) {
        m_published = shown;
        emit m_sessions.streamFrameChanged();
    }
}

void WorkspaceStreamFrames::write(ConversationSession& session, const StreamFrame& frame)
{
    session.frame = frame;
    if (m_sessions.isProjected(session))
        publish(frame);
}

void WorkspaceStreamFrames::stage(ConversationSession& session, const StreamFrame& frame, bool withdrawPreview)
{
    // Previews are compared with the newest frame known, staged or applied. The first token is
    // judged against the applied frame alone, since a staged token has not been shown yet.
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
    // The waiting timer reads the stage when it fires, so the frame stored above goes out with it
    // in place of the earlier one.
    if (session.staging.task)
        return;
    // At most one publication per cadence, the first one when it opens.
    const qint64 since = session.staging.publishedAtMs ? m_clock.monotonicMs() - *session.staging.publishedAtMs
                                                       : StreamFrameStaging::publishDelayMs;
    if (since >= StreamFrameStaging::publishAtOnceAfterMs) {
        flush(session, true);
        return;
    }
    // The frames live as long as their owner.
    QPointer<WorkspaceSessions> owner(&m_sessions);
    std::weak_ptr<ConversationSession> weak = m_sessions.router().share(&session);
    // Waits only for the rest of the cadence: with a delay of 32 ms and a publication 10 ms ago, a
    // timer set here runs for 22 ms. The session is held weakly, so a pending timer does not keep
    // it alive.
    session.staging.task = m_clock.schedule(StreamFrameStaging::publishDelayMs - since, [this, owner, weak] {
        const std::shared_ptr<ConversationSession> held = weak.lock();
        if (!owner || !held)
            return;
        // Cleared before the flush, which would otherwise cancel the timer that is just running.
        held->staging.task.reset();
        flush(*held, true);
    });
}

void WorkspaceStreamFrames::flush(ConversationSession& session, bool checkpoint)
{
    if (session.staging.task)
        m_clock.cancel(*std::exchange(session.staging.task, std::nullopt));
    if (!session.staging.staged)
        return;
    const StreamFrame frame = *std::exchange(session.staging.staged, std::nullopt);
    session.staging.publishedAtMs = m_clock.monotonicMs();
    // The stage is empty and session.frame still holds the old frame at this point, so the new one
    // has to be handed to the save.
    if (checkpoint)
        saveLiveTraceIfNeeded(session, frame);
    write(session, frame);
}

void WorkspaceStreamFrames::saveLiveTraceIfNeeded(ConversationSession& session, const StreamFrame& frame)
{
    if (!StreamFrameStaging::takeTraceSave(session, frame, Timestamp::fromDateTime(m_clock.now())))
        return;
    History snapshot = m_workspace.history();
    snapshot.selected = m_workspace.selected();
    m_workspace.saveCoalescing(historySnapshot(std::move(snapshot), session, &frame));
}

// base is taken by value and returned changed. frame replaces the stored frames of current only;
// when it is null, current is treated like the other sessions.
History WorkspaceStreamFrames::historySnapshot(History base, const ConversationSession& current,
                                               const StreamFrame* frame) const
{
    const SessionRouter& router = m_sessions.router();
    QList<ConversationSession*> sessions = router.live();
    if (sessions.isEmpty())
        sessions.append(&router.idle());
    for (const ConversationSession* session : sessions) {
        if (session->currentRun) {
            for (Run& run : base.runs) {
                if (run.id != *session->currentRun)
                    continue;
                // A finished run is left as it is, so no pending trace is added to it.
                if (!run.finishedAt) {
                    // The newest frame wins: the one being flushed, then a staged one, then the
                    // applied one.
                    const StreamFrame& chosen = (session == &current && frame) ? *frame
                        : session->staging.staged                                 ? *session->staging.staged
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

void WorkspaceStreamFrames::appendPendingTrace(Run& run, const ConversationSession& session,
                                               const StreamFrame& frame, bool interrupted) const
{
    PendingTrace::append(run, session, frame, interrupted, Timestamp::fromDateTime(m_clock.now()));
}

void WorkspaceStreamFrames::setLiveReasoning(ConversationSession& session, const QString& text)
{
    // Without this flush a frame staged earlier would be applied later and overwrite the new text.
    // The other setters flush for the same reason.
    flush(session, true);
    StreamFrame frame = session.frame;
    // The text replaces the reasoning whole, so its fences are counted again from an empty state
    // instead of continuing from the old text.
    frame.reasoningFences = {};
    frame.liveReasoning = text;
    frame.reasoningFences.consume(text);
    write(session, frame);
}

void WorkspaceStreamFrames::setLiveNote(ConversationSession& session, const QString& text)
{
    flush(session, true);
    StreamFrame frame = session.frame;
    frame.liveNote = text;
    write(session, frame);
}

void WorkspaceStreamFrames::setStreamingText(ConversationSession& session, const QString& text)
{
    flush(session, true);
    StreamFrame frame = session.frame;
    frame.textFences = {};
    frame.streamingText = text;
    frame.textFences.consume(text);
    write(session, frame);
}

void WorkspaceStreamFrames::setLastTextTokenAt(ConversationSession& session, std::optional<Timestamp> at)
{
    flush(session, true);
    StreamFrame frame = session.frame;
    frame.lastTextTokenAt = at;
    write(session, frame);
}

void WorkspaceStreamFrames::setActivity(ConversationSession& session, const QString& activity)
{
    flush(session, true);
    StreamFrame frame = session.frame;
    frame.activity = activity;
    write(session, frame);
}

void WorkspaceStreamFrames::clearDrafts(ConversationSession& session)
{
    session.drafts = {};
    flush(session, true);
    // Each field is cleared in a write of its own, so the shown session can publish up to three
    // changes; a field that was already empty publishes none.
    StreamFrame frame = session.frame;
    frame.toolProgress.reset();
    write(session, frame);
    flush(session, true);
    frame.preparingCodePreview.reset();
    write(session, frame);
    flush(session, true);
    frame.preparingToolTarget.reset();
    write(session, frame);
}
