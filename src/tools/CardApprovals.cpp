/*
 * Shows an approval card and suspends the caller until it is answered, with the run's status set
 * to waiting and then back to running.
 */
#include "tools/CardApprovals.h"

#include "base/Errors.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "tools/ToolHost.h"

QCoro::Task<> CardApprovals::allow(RunContext context, QString action, QString target, QString icon, bool explicitChoice,
                                   bool loginHandoff)
{
    ToolHost& host = *m_host;
    host.checkActionBoundary(context);
    host.updateRun(context, loginHandoff ? runstatus::awaitingTakeover : runstatus::awaitingApproval, std::nullopt);
    Approval card;
    card.id = QUuid::createUuid();
    card.action = action;
    card.target = target;
    card.icon = icon;
    // A login handoff always counts as an explicit choice.
    card.explicitChoice = explicitChoice || loginHandoff;
    card.loginHandoff = loginHandoff;
    if (m_shown)
        m_shown(context, card);
    const bool allowed = co_await host.workspace().sessions().requestApproval(context, card);
    // Checked again because the run may have changed during the wait, and before its status is
    // touched.
    host.checkActionBoundary(context);
    host.updateRun(context, runstatus::running, std::nullopt);
    if (!allowed)
        throw ApprovalDeclined(action);
}
