#include "desktop/DesktopPermission.h"

QString desktopPermissionName(DesktopPermission permission)
{
    return permission == DesktopPermission::accessibility ? QStringLiteral("辅助功能") : QStringLiteral("屏幕录制");
}
