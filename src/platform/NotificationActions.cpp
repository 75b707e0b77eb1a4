#include "platform/NotificationActions.h"

#include "platform/DesktopNotification.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

NotificationActions::NotificationActions(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(desktopnotification::service, desktopnotification::path, desktopnotification::service,
                  QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_bus.connect(desktopnotification::service, desktopnotification::path, desktopnotification::service,
                  QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
}

bool NotificationActions::show(const QString& summary, const QString& body, std::function<void()> onClick)
{
    if (!m_bus.isConnected())
        return false;
    const QDBusMessage call =
        desktopnotification::notifyCall(summary, body, {defaultAction, QStringLiteral("查看")});
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onClick = std::move(onClick)](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isValid() && reply.value() != 0)
                    m_clicks.insert(reply.value(), onClick);
                finished->deleteLater();
            });
    return true;
}

void NotificationActions::actionInvoked(uint id, const QString& action)
{
    if (action != defaultAction)
        return;
    const std::function<void()> click = m_clicks.take(id);
    if (click)
        click();
}

void NotificationActions::notificationClosed(uint id, uint)
{
    m_clicks.remove(id);
}
