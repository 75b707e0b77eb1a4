/*
 * Builds the settings center in its own window from the workspace's live services, shows it and
 * saves a picture of it. The window is handed to the caller's pointer as soon as it is made, so
 * the caller can still close it if a later step throws.
 */
#include "smoke/SettingsCenterCapture.h"

#include "base/Async.h"
#include "smoke/SmokeCapture.h"
#include "smoke/SmokeFailure.h"
#include "smoke/SmokeScene.h"
#include "store/Workspace.h"
#include "ui/settings/RelayQuotaMonitor.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/window/DesktopView.h"

#include <QDir>
#include <QVBoxLayout>

namespace LiveStudioSmoke {

namespace {

// In points, not pixels: captureWindow uses a scale of at least 2, so a window of this size gives
// a picture of at least 1720 x 1160 pixels.
constexpr int settingsWidth = 860;
constexpr int settingsHeight = 580;

}  // namespace

QCoro::Task<> openSettingsCenter(ScenarioContext& context, std::unique_ptr<QWidget>& window)
{
    Workspace& workspace = context.workspace;
    window = smokeWindow(QStringLiteral("设置"), settingsWidth, settingsHeight);
    window->setObjectName(QStringLiteral("SmokeSettingsWindow"));
    // The monitor lives with the window; it reads nothing and starts nothing.
    auto* monitor = new RelayQuotaMonitor(window.get());
    // Without a desktop view the settings pointer is null, and the callback at the end
    // deliberately does nothing.
    SettingsCenterView::Services services{&workspace,
                                          &workspace.connections(),
                                          &workspace.models(),
                                          monitor,
                                          context.desktop ? &context.desktop->settings() : nullptr,
                                          [](const QUuid&) {}};
    // The state is fixed: the view's own changes are not taken back into it.
    auto* view = new SettingsCenterView(services, SettingsCenterState{false, SettingsPage::general, QString()},
                                        SkinPalette::classic());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The alignment keeps the view at its own preferred size in the middle, where a plain
    // addWidget would stretch it over the window.
    layout->addWidget(view, 0, Qt::AlignCenter);
    presentSmokeWindow(*window);
    if (!window->layout() || window->layout()->indexOf(view) < 0) {
        window->close();
        throw Failure(noSettingsWindowText);
    }
    QWidget* host = window.get();
    // Gives the event loop time to lay out and paint the new window before the picture is taken.
    co_await async::sleepContinuous(std::chrono::milliseconds(300));
    co_await captureWindow(host, QDir(context.outputDirectory).filePath(QStringLiteral("05_settings_center.png")));
}

}  // namespace LiveStudioSmoke
