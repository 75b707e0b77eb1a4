/*
 * Asks the file manager to select an item, with a fallback for failure, and can open a folder
 * through xdg-open instead. showItem runs the fallback directly when the bus is not connected, and
 * otherwise from a watcher once an error reply arrives.
 */
#include "platform/FileReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace filereveal {

void showItem(const QString& path, const QDBusConnection& bus, std::function<void()> fallback)
{
    if (!bus.isConnected()) {
        if (fallback)
            fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusPendingCall pending = bus.asyncCall(call);
    // Without a fallback nobody needs the reply; dropping the pending call does not withdraw the
    // request.
    if (!fallback)
        return;
    auto* watcher = new QDBusPendingCallWatcher(pending);
    // The watcher has no parent, so it has to delete itself after the reply; deleteLater is needed
    // because it is still emitting the signal.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback = std::move(fallback)](QDBusPendingCallWatcher* done) {
                         if (done->isError())
                             fallback();
                         done->deleteLater();
                     });
}

void openFolder(const QString& folder)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        QProcess::startDetached(opener, {folder});
}

}  // namespace filereveal
