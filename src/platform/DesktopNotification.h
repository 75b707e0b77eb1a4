#pragma once

#include <QDBusConnection>
#include <QString>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus).
namespace desktopnotification {

inline const QString service = QStringLiteral("org.freedesktop.Notifications");
inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

// Sends summary and body as a notification of the app's desktop entry; does
// not wait for the service. false when the bus is not connected or the call
// could not be sent (no service answering is not reported).
bool show(const QDBusConnection& bus, const QString& summary, const QString& body);

}  // namespace desktopnotification
