// The approval side of WorkspaceSessions: waiting for an answer, routing
// answers by approval id, and full access answering ordinary approvals.
#include "store/WorkspaceSessions.h"

#include "base/Errors.h"

QCoro::Task<bool> WorkspaceSessions::requestApproval(RunContext context, Approval approval)
{
    context.cancellation.throwIfCancelled();
    ConversationSession& session = execution(&context);
    const std::shared_ptr<ConversationSession> keep = m_router.share(&session);
    // A card still waiting is answered as declined: one approval per run at a time.
    if (session.reply)
        resolveIn(session, false);
    OneShotWait<bool> reply;
    session.reply = reply;
    const QUuid id = approval.id;
    setApproval(std::move(approval), &context);
    try {
        const bool allowed = co_await reply.wait(context.cancellation);
        co_return allowed;
    } catch (...) {
        // A stopped run withdraws its own card, never a newer one.
        if (keep && keep->approval && keep->approval->id == id) {
            if (m_router.holds(keep.get())) {
                announceIfProjected(*keep);
            }
            keep->approval.reset();
            keep->reply.reset();
        }
        throw;
    }
}

void WorkspaceSessions::resolveIn(ConversationSession& session, bool allowed)
{
    std::optional<OneShotWait<bool>> reply = std::exchange(session.reply, std::nullopt);
    announceIfProjected(session);
    session.approval.reset();
    if (reply)
        reply->complete(allowed);
}

void WorkspaceSessions::resolve(bool allowed, std::optional<QUuid> approvalID, Context context)
{
    ConversationSession& session = execution(context);
    if (approvalID && (!session.approval || session.approval->id != *approvalID)) {
        for (ConversationSession* live : m_router.live()) {
            if (live->approval && live->approval->id == *approvalID) {
                resolveIn(*live, allowed);
                return;
            }
        }
        return;  // an outdated card
    }
    resolveIn(session, allowed);
}

void WorkspaceSessions::accessChanged(Access access)
{
    if (access != Access::full)
        return;
    for (ConversationSession* live : m_router.live()) {
        if (!live->requiresApproval && live->approval && !live->approval->explicitChoice)
            resolveIn(*live, true);
    }
}
