#pragma once

#include "base/RunContext.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class Workspace;

enum class DesktopPermission { accessibility, screen };

// "辅助功能" or "屏幕录制".
QString desktopPermissionName(DesktopPermission permission);

// The queue of permission requests the desktop tools wait in (one shared by
// all runs). require() returns once the permission is granted: at once when it
// is, else after calling onWait once and check while it waits (check throws
// to end the wait). Dismissing the request throws ApprovalDeclined.
class DesktopPermissionRequest {
public:
    virtual ~DesktopPermissionRequest() = default;
    virtual bool isGranted(DesktopPermission permission) const = 0;
    virtual QCoro::Task<> require(DesktopPermission permission, QString target, std::function<void()> onWait,
                                  std::function<void()> check) = 0;
};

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
