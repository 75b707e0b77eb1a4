#pragma once

#include "desktop/DesktopControls.h"
#include "desktop/DesktopSystem.h"
#include "platform/Accessibility.h"

#include <QCoroTask>

// The accessibility layer under the desktop tools: an application's current
// window, the screen target of a step and the bounded walk that lists a
// window's texts, buttons and plain text fields.
namespace windowinspection {

// The focused window of app, else its first showing one. Throws
// WorkspaceError "目标应用当前没有可用的焦点窗口。…" when there is none, it
// is minimised or the application is gone.
QCoro::Task<AccessibleElement> currentWindow(Accessibility& accessibility, DesktopSystem& system,
                                             RunningApplication app);
// The bounds of the application's front-most ordinary window.
std::optional<QRect> frontWindowFrame(DesktopSystem& system, const RunningApplication& app);
// Whether item lies in window (at most 16 parents up).
QCoro::Task<bool> belongs(Accessibility& accessibility, AccessibleRef item, AccessibleRef window);
VisualTarget visualTarget(DesktopSystem& system, const RunningApplication& app,
                          const std::optional<AccessibleElement>& window, const std::optional<AccessibleElement>& item);
// The list text of window; the listed controls join controls under fresh ids.
QCoro::Task<QString> inspect(Accessibility& accessibility, DesktopControls& controls, RunningApplication app,
                             AccessibleElement window, QString title);

}  // namespace windowinspection
