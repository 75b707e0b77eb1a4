/*
 * Builds the Notify message and prepares body text for it; sending the message is left to the
 * caller.
 */
#include "platform/DesktopNotification.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace desktopnotification {

QDBusMessage notifyCall(const QString& summary, const QString& body, const QStringList& actions)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // QtDBus derives wire types from the C++ types: urgency has to be a byte, here 1 for normal,
    // and a plain int would go out as a 32-bit integer.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("com.halvex.desktop")},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (the server's default)
    call << QStringLiteral("Tamsel") << uint(0) << QStringLiteral("com.halvex.desktop") << summary << body << actions
         << hints << int(-1);
    return call;
}

QString bodyFor(const QString& text, const QStringList& capabilities)
{
    // Escaping for every service would show the entities themselves where markup is not read.
    return capabilities.contains(bodyMarkup) ? text.toHtmlEscaped() : text;
}

}  // namespace desktopnotification
