/*
 * Waits on a permission queue on behalf of a run, after turning down an unattended run that would
 * have nobody to answer. The run's status is written when the wait begins and again after it, and
 * a permission that needs no wait leaves it untouched.
 */
#include "turns/DesktopPermissionGate.h"

#include "base/Errors.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <memory>

DesktopPermissionGate::DesktopPermissionGate(Workspace& workspace, DesktopPermissionRequest& shared, UpdateRun updateRun)
    : m_workspace(workspace), m_shared(&shared), m_updateRun(std::move(updateRun))
{
}

QCoro::Task<> DesktopPermissionGate::require(RunContext context, DesktopPermission permission, QString target,
                                             DesktopPermissionRequest* gate)
{
    DesktopPermissionRequest* queue = gate ? gate : m_shared;
    const QString name = desktopPermissionName(permission);
    // A separate queue passed by the caller goes on to the wait even in an unattended run.
    if (m_workspace.smokeProjectsDirectory() && queue == m_shared && !queue->isGranted(permission)) {
        m_workspace.sessions().checkActionBoundary(context);
        throw WorkspaceError(QStringLiteral("当前无人值守实测未开启系统「") + name
                             + QStringLiteral("」权限，无法直接读取该桌面窗口，请结合其他可用渠道给出结论或提示用户开启权限后查看。"));
    }
    // Shared through a pointer, so this coroutine sees the callback's change even if the callback
    // was copied.
    auto waited = std::make_shared<bool>(false);
    Workspace* workspace = &m_workspace;
    UpdateRun update = m_updateRun;
    auto onWait = [waited, update, context, target, name] {
        *waited = true;
        if (update)
            update(context, runstatus::awaitingPermission,
                   QStringLiteral("等待你为「") + target + QStringLiteral("」开启") + name);
    };
    auto check = [workspace, context] { workspace->sessions().checkActionBoundary(context); };
    co_await queue->require(permission, target, onWait, check, context.cancellation);
    // The run may have changed during the wait, so it is checked again before its status goes back
    // to running.
    m_workspace.sessions().checkActionBoundary(context);
    if (*waited && m_updateRun)
        m_updateRun(context, runstatus::running, QStringLiteral("权限已生效，继续操作「") + target + QStringLiteral("」"));
}
