#pragma once

#include "base/RunContext.h"
#include "desktop/DesktopPermission.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class Workspace;

// A run's wait for a desktop permission, with its status and step lines.
class DesktopPermissionGate {
public:
    using UpdateRun = std::function<void(const RunContext&, const QString& status, const QString& step)>;

    // shared: the queue used when a call names none; updateRun writes the run's status and step.
    DesktopPermissionGate(Workspace& workspace, DesktopPermissionRequest& shared, UpdateRun updateRun);

    // Returns once granted; an unattended run with the shared queue and no
    // permission fails at once with a text the model can act on.
    QCoro::Task<> require(RunContext context, DesktopPermission permission, QString target,
                          DesktopPermissionRequest* gate = nullptr);

private:
    Workspace& m_workspace;
    DesktopPermissionRequest* m_shared;
    UpdateRun m_updateRun;
};
