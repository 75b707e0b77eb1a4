/*
 * Connects the registry to the drive account, the Chrome bridge and the browser sign-in through a
 * set of callbacks. install() fills the whole set and hands it over in one call; the shared
 * account and the bridges are looked up or created only when a callback runs.
 */
#include "ui/customize/PluginHooks.h"

#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "mcp/PluginOAuth.h"
#include "web/ChromeTabPlugin.h"

#include <QDesktopServices>

namespace {

PluginOAuth::Settings browserSettings()
{
    PluginOAuth::Settings settings;
    // Only https addresses reach the system's browser; for any other scheme the result is false
    // and nothing is opened.
    settings.openBrowser = [](const QUrl& url) { return url.scheme() == QStringLiteral("https") && QDesktopServices::openUrl(url); };
    return settings;
}

}  // namespace

void pluginhooks::install(MCPTools& tools)
{
    MCPTools::PluginHooks hooks;
    hooks.driveConnected = [] { return DriveLibraryAccount::shared().connected(); };
    hooks.driveSignIn = [](CancellationToken cancel) { return DriveLibraryAccount::shared().signInFromBrowser(std::move(cancel)); };
    hooks.chromePing = [](CancellationToken cancel) -> QCoro::Task<> {
        // The bridge is a local of the coroutine, so it lives in its frame until the awaited
        // request ends. The reply is discarded: finishing without an exception is the answer.
        const ChromeTabPlugin bridge;
        co_await bridge.request(QStringLiteral("ping"), {}, std::move(cancel));
    };
    hooks.chromePrepare = [] { ChromeTabPlugin().prepare(); };
    hooks.login = [](QString plugin, CancellationToken cancel) {
        return PluginOAuth::login(std::move(plugin), browserSettings(), std::move(cancel));
    };
    tools.setPluginHooks(std::move(hooks));
}
