#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>
#include <optional>

// The desktop's proxy configuration as one dictionary: for each kind "HTTPS",
// "HTTP" and "SOCKS", kind + "Enable" (int, 1 when on), kind + "Proxy" (host
// text) and kind + "Port" (int). Kinds that are not configured are left out.
namespace systemproxy {

// The settings of the running desktop: KDE's kioslaverc on KDE, GNOME's
// org.gnome.system.proxy on GNOME-family desktops, otherwise GNOME's settings
// when they are set to manual, else the proxy environment variables.
QVariantMap current();

// org.gnome.system.proxy through GSettings; empty when the schema is missing or
// the mode is not "manual".
QVariantMap fromGnome();

// A kioslaverc file ([Proxy Settings]: ProxyType 1 = manual, 4 = environment).
QVariantMap fromKde(const QString& kioslavercPath, const QMap<QString, QString>& environment);

// https_proxy, http_proxy and all_proxy (either case, lower case first); a
// socks scheme makes the SOCKS kind.
QVariantMap fromEnvironment(const QMap<QString, QString>& environment);

}  // namespace systemproxy
