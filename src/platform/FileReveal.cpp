#include "platform/FileReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QUrl>

namespace filereveal {

void showItem(const QString& path, const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    bus.asyncCall(call);
}

}  // namespace filereveal
