/*
 * Holds streaming runs still and keeps what they have streamed. pause() stamps the session's gate
 * and may store a snapshot of the partial reply; a run's tasks stop in waitForResume() until
 * resume() lifts the gate. keepStreamedReplies() builds the same kind of partial reply for live
 * runs when the app ends. Frames are flushed before a partial reply is built, because it is read
 * from the frame's streaming text.
 */
#include "store/WorkspacePauseGate.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "store/ComposerContext.h"
#include "store/InterruptedRuns.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/InlineThinkParser.h"

namespace {
QCoro::Task<> save(Workspace* workspace)
{
    co_await workspace->persist();
}
}  // namespace

WorkspacePauseGate::WorkspacePauseGate(WorkspaceSessions& sessions, Workspace& workspace, Clock& clock)
    : m_sessions(sessions), m_workspace(workspace), m_clock(clock)
{
}

PauseOutcome WorkspacePauseGate::pause(ConversationSession& session)
{
    m_sessions.m_frames.flush(session, true);
    if (session.pauseGate.isPaused())
        return PauseOutcome::unchanged;
    if (!session.active || session.active->isCancelled())
        return PauseOutcome::unchanged;

    const Run* run = m_sessions.storedRun(session);
    // No request in flight and no continuation means there is no stream to hold. An ordinary chat
    // then gets stopInstead, while a collaborating chat goes on to the next check.
    if (!session.modelRequest.isInFlight() && !session.continuingID) {
        // Between model requests only a working collaboration holds still.
        if (!run || !m_workspace.composer().collaboratingChats().contains(run->conversation))
            return PauseOutcome::stopInstead;
    }
    // A waiting card, a running operation or tool progress cannot be held at the gate, and without
    // a run record there is no conversation to keep the reply for.
    if (session.approval || session.operation || session.frame.toolProgress || !run)
        return PauseOutcome::stopInstead;

    // One reading of the clock serves both the pause and the partial reply, so their times agree.
    const Timestamp now = Timestamp::fromDateTime(m_clock.now());
    setPausedAt(session, now);
    // A continuation extends a reply that is already kept, so a snapshot would store a second one;
    // only the pause time is set.
    if (!session.continuingID)
        session.pauseGate.snapshot = ConversationSession::PausedSnapshot{run->conversation, partialReply(session, now).toJson()};
    async::launch(save(&m_workspace));
    return PauseOutcome::paused;
}

Message WorkspacePauseGate::partialReply(const ConversationSession& session, Timestamp now)
{
    Message partial;
    // Each call makes a new id, so two partial replies of the same run are separate messages.
    partial.id = QUuid::createUuid();
    partial.fromUser = false;
    partial.text = InlineThinkParser::split(session.frame.streamingText).answer;
    partial.interrupted = true;
    partial.model = session.modelRequest.respondingModel;
    partial.createdAt = now;
    partial.runID = session.currentRun;
    if (session.takingTask) {
        partial.extras().speaker = session.takingTask->value(QStringLiteral("name")).toString();
        partial.extras().speakerID = session.speakerID();
    }
    return partial;
}

bool WorkspacePauseGate::keepStreamedReplies()
{
    const Timestamp now = Timestamp::fromDateTime(m_clock.now());
    QList<std::pair<QUuid, Message>> kept;
    bool marked = false;
    for (ConversationSession* session : m_sessions.router().live()) {
        // A paused reply is in every save already; the app's end is now what cut it.
        if (std::optional<ConversationSession::PausedSnapshot>& paused = session->pauseGate.snapshot) {
            // An issue already noted is left alone, so a repeated call neither overwrites it nor
            // reports a change.
            if (!paused->message.contains(u"deliveryIssue")) {
                paused->message.insert(QStringLiteral("deliveryIssue"),
                                       interruptedruns::noteFor(m_sessions.storedRun(*session)));
                marked = true;
            }
            continue;
        }
        // A continuation adds to a reply that is kept.
        if (session->continuingID || !session->currentRun)
            continue;
        m_sessions.m_frames.flush(*session, false);
        const Run* run = m_sessions.storedRun(*session);
        // A finished run was not cut off by the app's end, so it gets no partial reply.
        if (!run || run->finishedAt)
            continue;
        // Only the answer part of the split stream counts; a run without any yet adds no empty
        // message.
        Message partial = partialReply(*session, now);
        if (partial.text.isEmpty())
            continue;
        partial.extras().deliveryIssue = interruptedruns::noteFor(run);
        kept.append({run->conversation, std::move(partial)});
    }
    // Nothing to append, yet noting a paused snapshot still means the caller has to save.
    if (kept.isEmpty())
        return marked;
    m_workspace.modifyHistory([&](History& history) {
        for (const auto& [chat, message] : kept)
            if (Conversation* conversation = history.conversation(chat))
                conversation->messages.append(message);
    });
    return true;
}

void WorkspacePauseGate::resume(ConversationSession& session)
{
    // Emitted before the gate changes, as the signal's name promises its listeners; setPausedAt()
    // keeps the same order.
    emit m_sessions.aboutToChange();
    session.pauseGate.lift();
}

void WorkspacePauseGate::setPausedAt(ConversationSession& session, std::optional<Timestamp> at)
{
    emit m_sessions.aboutToChange();
    session.pauseGate.at = at;
}

QCoro::Task<> WorkspacePauseGate::waitForResume(RunContext context)
{
    // A wake-up is only a reason to look again: a task woken by resume() and paused anew before it
    // runs goes back to waiting, and cancellation is tested on each pass.
    for (;;) {
        context.cancellation.throwIfCancelled();
        ConversationSession& session = m_sessions.execution(&context);
        if (session.active && session.active->isCancelled())
            throw Cancelled();
        if (!session.pauseGate.isPaused())
            co_return;
        // Keeps the session alive during the wait, so the catch block can still reach its gate.
        const std::shared_ptr<ConversationSession> keep = m_sessions.router().share(&session);
        OneShotWait<bool> waiter;
        session.pauseGate.waiters.append(waiter);
        try {
            co_await waiter.wait(context.cancellation);
        } catch (const Cancelled&) {
            // A stopped run leaves the gate at once; its slot goes with it.
            if (keep) {
                // Drops entries that nobody waits on and that were never settled, which leaves the
                // slots of other tasks at this gate in place.
                keep->pauseGate.waiters.removeIf(
                    [&](const OneShotWait<bool>& held) { return !held.hasWaiter() && !held.isSettled(); });
            }
            throw;
        }
    }
}

bool WorkspacePauseGate::isConversationPaused(const QUuid& conversation) const
{
    // A conversation without a session in the router counts as not paused.
    const ConversationSession* session = m_sessions.router().find(conversation);
    return session && session->pauseGate.isPaused();
}
