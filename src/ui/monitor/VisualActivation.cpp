/*
 * Chooses by the snapshot's source how to bring its application to the front: a callback, Chrome's
 * window, or a desktop entry launched in the background. Nothing is reported back; when a step
 * fails or finds nothing the call simply ends.
 */
#include "ui/monitor/VisualActivation.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "desktop/DesktopApps.h"
#include "desktop/DesktopSystem.h"
#include "platform/ChromeApp.h"

#include <QJsonObject>

namespace visualactivation {

namespace {

// Takes the application by value because the coroutine can outlive activate(), whose local is gone
// by then. Errors end here, as the launched task has no one awaiting it.
QCoro::Task<> open(InstalledApplication app)
{
    try {
        co_await LinuxDesktopSystem::shared().open(std::move(app));
    } catch (const std::exception&) {
    }
}

}  // namespace

void activate(const OperationVisualSnapshot& snapshot, const std::function<void()>& showBrowserPane)
{
    using Source = OperationVisualSnapshot::Source;
    switch (snapshot.source) {
    case Source::browser:
        if (showBrowserPane)
            showBrowserPane();
        return;
    case Source::chrome:
        if (chromeapp::raise())
            return;
        // Reached only when no Chrome window could be raised, so an open browser is not started
        // twice.
        if (const std::optional<QString> program = chromeapp::program()) {
            try {
                chromeapp::open(*program, {});
            } catch (const std::exception&) {
            }
        }
        return;
    case Source::desktopApp:
        break;
    }
    if (!snapshot.bundleID)
        return;
    QString id;
    try {
        id = DesktopApps::bundleIdentifier(QJsonObject{{QStringLiteral("bundle_id"), *snapshot.bundleID}});
    } catch (const std::exception&) {
        return;
    }
    std::optional<InstalledApplication> app = LinuxDesktopSystem::shared().installed(id);
    if (!app)
        return;
    async::launch(open(std::move(*app)));
}

}  // namespace visualactivation
