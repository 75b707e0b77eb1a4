/*
 * Lets a run suspend until its approval card is answered. request() puts the card and a one-shot
 * reply into the run's session and awaits that reply; resolve() and accessChanged() end the wait
 * through answer(), while cancel() makes it fail. The session's card and reply slot are the shared
 * state, so each path out of the wait has to leave both empty.
 */
#include "store/WorkspaceApprovals.h"

#include "base/Errors.h"
#include "store/WorkspaceSessions.h"

WorkspaceApprovals::WorkspaceApprovals(WorkspaceSessions& sessions) : m_sessions(sessions) {}

QCoro::Task<bool> WorkspaceApprovals::request(RunContext context, Approval approval)
{
    context.cancellation.throwIfCancelled();
    ConversationSession& session = m_sessions.execution(&context);
    // Holds the session for the catch block, because the router may drop it while this coroutine
    // is suspended.
    const std::shared_ptr<ConversationSession> keep = m_sessions.router().share(&session);
    // A card still waiting is answered as declined: one approval per run at a time.
    if (session.reply)
        answer(session, false);
    OneShotWait<bool> reply;
    session.reply = reply;
    const QUuid id = approval.id;
    set(session, std::move(approval));
    try {
        const bool allowed = co_await reply.wait(context.cancellation);
        co_return allowed;
    } catch (...) {
        // A stopped run withdraws its own card, never a newer one.
        if (keep && keep->approval && keep->approval->id == id) {
            if (m_sessions.router().holds(keep.get())) {
                m_sessions.announceIfProjected(*keep);
            }
            keep->approval.reset();
            keep->reply.reset();
        }
        throw;
    }
}

void WorkspaceApprovals::set(ConversationSession& session, std::optional<Approval> approval)
{
    m_sessions.announceIfProjected(session);
    session.approval = std::move(approval);
}

void WorkspaceApprovals::answer(ConversationSession& session, bool allowed)
{
    // Empties the slot before completing the wait, so a second answer finds nothing to complete
    // and the woken run meets a session without its old card.
    std::optional<OneShotWait<bool>> reply = std::exchange(session.reply, std::nullopt);
    m_sessions.announceIfProjected(session);
    session.approval.reset();
    if (reply)
        reply->complete(allowed);
}

void WorkspaceApprovals::resolve(ConversationSession& session, bool allowed, std::optional<QUuid> approvalID)
{
    // With card A here and card B in another live session, an answer for B goes to that other
    // session and A keeps waiting.
    if (approvalID && (!session.approval || session.approval->id != *approvalID)) {
        for (ConversationSession* live : m_sessions.router().live()) {
            if (live->approval && live->approval->id == *approvalID) {
                answer(*live, allowed);
                return;
            }
        }
        return;  // an outdated card
    }
    answer(session, allowed);
}

void WorkspaceApprovals::accessChanged(Access access)
{
    if (access != Access::full)
        return;
    for (ConversationSession* live : m_sessions.router().live()) {
        if (!live->requiresApproval && live->approval && !live->approval->explicitChoice)
            answer(*live, true);
    }
}

void WorkspaceApprovals::cancel(ConversationSession& session)
{
    if (session.reply)
        std::exchange(session.reply, std::nullopt)->fail(std::make_exception_ptr(Cancelled()));
    // Tested only now because the woken request() may already have withdrawn the card.
    if (session.approval)
        set(session, std::nullopt);
}
