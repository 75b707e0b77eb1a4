#pragma once

#include "base/Access.h"
#include "base/RunContext.h"
#include "trace/Approval.h"
#include "trace/ConversationSession.h"

#include <QCoroTask>
#include <QUuid>
#include <optional>

class WorkspaceSessions;

// The approval cards of the Workspace's sessions: waiting for an answer,
// routing answers by approval id, and full access answering ordinary
// approvals. One card per session at a time. Owned by WorkspaceSessions.
// Main thread only.
class WorkspaceApprovals {
public:
    explicit WorkspaceApprovals(WorkspaceSessions& sessions);

    // Shows the card in the run's session and waits for the answer: true
    // approves, false declines; a stopped run wakes with Cancelled and its
    // card is withdrawn. A card still waiting is declined first.
    QCoro::Task<bool> request(RunContext context, Approval approval);
    void set(ConversationSession& session, std::optional<Approval> approval);
    // Answers the card with approvalID in whichever live session holds it
    // (an outdated id does nothing); without an id, session's.
    void resolve(ConversationSession& session, bool allowed, std::optional<QUuid> approvalID);
    // Full access answers every pending ordinary approval of runs not started with alwaysAsk.
    void accessChanged(Access access);
    // A run that ends: a waiting answer fails with Cancelled and the card goes.
    void cancel(ConversationSession& session);

private:
    void answer(ConversationSession& session, bool allowed);

    WorkspaceSessions& m_sessions;
};
