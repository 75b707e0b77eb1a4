/*
 * Sends notifications over D-Bus and keeps each callback under the id the service returned, until
 * a click or the closing of that notification takes it out. Before the capabilities are known,
 * notifications queue up in m_waiting; the first asks for them, and the answer sends the queue in
 * order. Calls are asynchronous, so replies and clicks need a running event loop.
 */
#include "platform/NotificationActions.h"

#include "platform/DesktopNotification.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

NotificationActions::NotificationActions(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(desktopnotification::service, desktopnotification::path, desktopnotification::service,
                  QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_bus.connect(desktopnotification::service, desktopnotification::path, desktopnotification::service,
                  QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
}

// True means queued or handed to the bus, not shown: a later failure isn't reported to the caller.
bool NotificationActions::show(const QString& summary, const QString& body, std::function<void()> onClick)
{
    if (!m_bus.isConnected())
        return false;
    Waiting notification{summary, body, std::move(onClick)};
    if (m_capabilities) {
        send(std::move(notification));
        return true;
    }
    m_waiting.append(std::move(notification));
    // A longer queue means the question is already on its way, and its answer will send this one
    // too.
    if (m_waiting.size() > 1)
        return true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(desktopnotification::service, desktopnotification::path,
                                                            desktopnotification::service,
                                                            QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QStringList> reply = *finished;
        // A failed reply stores an empty list rather than nothing, so later notifications go out
        // directly and the question isn't asked again.
        m_capabilities = reply.isValid() ? reply.value() : QStringList();
        finished->deleteLater();
        for (Waiting& notification : std::exchange(m_waiting, {}))
            send(std::move(notification));
    });
    return true;
}

// Needs m_capabilities set; both callers see to that.
void NotificationActions::send(Waiting notification)
{
    // The action list holds pairs of key and label; the key is what ActionInvoked reports back.
    const QDBusMessage call = desktopnotification::notifyCall(
        notification.summary, desktopnotification::bodyFor(notification.body, *m_capabilities),
        {defaultAction, QStringLiteral("查看")});
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onClick = std::move(notification.onClick)](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                // The service never uses 0 as an id. A failed send drops its callback here.
                if (reply.isValid() && reply.value() != 0)
                    m_clicks.insert(reply.value(), onClick);
                finished->deleteLater();
            });
}

void NotificationActions::actionInvoked(uint id, const QString& action)
{
    if (action != defaultAction)
        return;
    // Taken out before it runs, so a repeated signal finds an empty function and does nothing.
    const std::function<void()> click = m_clicks.take(id);
    if (click)
        click();
}

void NotificationActions::notificationClosed(uint id, uint)
{
    // Forgets the callback of a notification closed without a click; after a click the entry is
    // already gone.
    m_clicks.remove(id);
}
