#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QString>
#include <functional>

enum class DesktopPermission { accessibility, screen };

// "辅助功能" or "屏幕录制".
QString desktopPermissionName(DesktopPermission permission);

// The queue of permission requests the desktop tools wait in (one shared by
// all runs). require() returns once the permission is granted: at once when it
// is, else after calling onWait once and check while it waits (check throws
// to end the wait). Dismissing the request throws ApprovalDeclined; a
// cancelled token ends the wait at once with Cancelled.
class DesktopPermissionRequest {
public:
    virtual ~DesktopPermissionRequest() = default;
    virtual bool isGranted(DesktopPermission permission) const = 0;
    virtual QCoro::Task<> require(DesktopPermission permission, QString target, std::function<void()> onWait,
                                  std::function<void()> check, CancellationToken cancellation) = 0;
};

// Waits until permission is in effect for the named application; throws
// when it cannot be had or the run stops.
using AuthorizeCallback = std::function<QCoro::Task<>(DesktopPermission permission, QString target)>;
