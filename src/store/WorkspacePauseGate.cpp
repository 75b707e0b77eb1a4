// The pause side of WorkspaceSessions: pausing a streaming reply, the gate
// its tasks pass, and resuming.
#include "store/WorkspaceSessions.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "trace/InlineThinkParser.h"

namespace {
QCoro::Task<> save(Workspace* workspace)
{
    co_await workspace->persist();
}
}  // namespace

WorkspaceSessions::PauseOutcome WorkspaceSessions::pause(Context context)
{
    ConversationSession& session = execution(context);
    m_frames.flush(session, true);
    if (session.pauseGate.isPaused())
        return PauseOutcome::unchanged;
    if (!session.active || session.active->isCancelled())
        return PauseOutcome::unchanged;

    const Run* run = running(context);
    if (!session.modelRequest.isInFlight() && !session.continuingID) {
        // Between model requests only a working collaboration holds still.
        if (!run || !m_workspace.composer().collaboratingChats().contains(run->conversation))
            return PauseOutcome::stopInstead;
    }
    if (session.approval || session.operation || session.frame.toolProgress || !run)
        return PauseOutcome::stopInstead;

    const Timestamp now = Timestamp::fromDateTime(m_clock.now());
    setPausedAt(now, context);
    if (!session.continuingID) {
        Message partial;
        partial.id = QUuid::createUuid();
        partial.fromUser = false;
        partial.text = InlineThinkParser::split(session.frame.streamingText).answer;
        partial.interrupted = true;
        partial.model = session.modelRequest.respondingModel;
        partial.createdAt = now;
        partial.runID = session.currentRun;
        if (session.takingTask) {
            partial.speaker = session.takingTask->value(QStringLiteral("name")).toString();
            partial.speakerID = session.speakerID();
        }
        session.pauseGate.snapshot = ConversationSession::PausedSnapshot{run->conversation, partial.toJson()};
    }
    async::launch(save(&m_workspace));
    return PauseOutcome::paused;
}

void WorkspaceSessions::resume(Context context)
{
    resumeIn(execution(context));
}

void WorkspaceSessions::resumeIn(ConversationSession& session)
{
    emit aboutToChange();
    session.pauseGate.lift();
}

QCoro::Task<> WorkspaceSessions::waitForResume(RunContext context)
{
    for (;;) {
        context.cancellation.throwIfCancelled();
        ConversationSession& session = execution(&context);
        if (session.active && session.active->isCancelled())
            throw Cancelled();
        if (!session.pauseGate.isPaused())
            co_return;
        const std::shared_ptr<ConversationSession> keep = m_router.share(&session);
        OneShotWait<bool> waiter;
        session.pauseGate.waiters.append(waiter);
        try {
            co_await waiter.wait(context.cancellation);
        } catch (const Cancelled&) {
            // A stopped run leaves the gate at once; its slot goes with it.
            if (keep) {
                keep->pauseGate.waiters.removeIf(
                    [&](const OneShotWait<bool>& held) { return !held.hasWaiter() && !held.isSettled(); });
            }
            throw;
        }
    }
}
