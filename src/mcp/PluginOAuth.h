#pragma once

#include "base/CancellationToken.h"
#include "drive/DriveGrant.h"
#include "drive/DriveHosts.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// The browser sign-in of a catalog plugin. The Google plugins sign in
// directly with the desktop client file in the user's configuration folder
// (PKCE over a loopback redirect, then the code exchange); every other case
// goes through the publisher's broker of the settings (PluginBroker). A Google
// plugin with neither asks for the client file.
namespace PluginOAuth {

// Opens an address in the default browser; false when nothing took it.
using Opener = std::function<bool(const QUrl&)>;

struct Settings {
    Opener openBrowser;
    // Where GoogleDesktopClient.json is read from; default:
    // $XDG_CONFIG_HOME/halvex/GoogleDesktopClient.json.
    QString clientFile;
    DriveHosts hosts = DriveHosts::current();
    // The broker address; unset: PluginBroker::urlKey of the standard settings.
    std::optional<QString> broker;
};

// The read-only scope of a Google plugin ("drive" -> "drive.readonly").
std::optional<QString> googleScope(const QString& plugin);
QString defaultClientFile();
// What a Google plugin's sign-in says when there is neither a client file at
// clientFile nor a broker: how to give the client file.
QString clientNeeded(const QString& clientFile);
// The consent page address of a sign-in.
QUrl consentURL(const QUrl& page, const QString& clientID, const QString& redirectURI, const QString& scope,
                const QString& verifier, const QString& state);

QCoro::Task<DriveGrant> login(QString plugin, Settings settings, CancellationToken cancel = CancellationToken::none());
// The broker's renewal of a grant it made.
QCoro::Task<DriveGrant> renew(DriveGrant grant, QString plugin, Settings settings,
                              CancellationToken cancel = CancellationToken::none());
// A new grant by the route that made this one, whatever its expiry.
QCoro::Task<DriveGrant> refreshed(DriveGrant grant, QString plugin, Settings settings,
                                  CancellationToken cancel = CancellationToken::none());

}  // namespace PluginOAuth
