#pragma once

#include <QDBusMessage>
#include <QString>
#include <QStringList>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus).
namespace desktopnotification {

inline const QString service = QStringLiteral("org.freedesktop.Notifications");
inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

// The Notify call of the app's desktop entry, with actions as key, label pairs.
QDBusMessage notifyCall(const QString& summary, const QString& body, const QStringList& actions = {});

// The capability of a service that reads a body as markup.
inline const QString bodyMarkup = QStringLiteral("body-markup");

// Text as a body that the service shows as written: escaped for a service
// that reads markup (capabilities from its GetCapabilities), as is otherwise.
QString bodyFor(const QString& text, const QStringList& capabilities);

}  // namespace desktopnotification
