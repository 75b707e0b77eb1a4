#pragma once

#include "smoke/SmokeScenario.h"

#include <memory>

class QWidget;

namespace LiveStudioSmoke {

// The settings center on its general page with an empty search, in a window
// of its own (860 x 580) in front of the main one, captured into
// "05_settings_center.png". The window stays in `window` for the run to close.
// Fails with "设置窗口创建失败。" when the window has no content.
QCoro::Task<> openSettingsCenter(ScenarioContext& context, std::unique_ptr<QWidget>& window);

inline const QString noSettingsWindowText = QStringLiteral("设置窗口创建失败。");

}  // namespace LiveStudioSmoke
