#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Desktop notifications that the user can click: each is sent with a
// default action, and its callback runs on the main thread when the
// notification service reports that action (ActionInvoked) for it. Only the
// service's own signals are taken. The body is shown as written: the first
// notification waits for the service's capabilities, and a service that reads
// markup is sent the body escaped. Main thread.
class NotificationActions : public QObject {
    Q_OBJECT

public:
    static inline const QString defaultAction = QStringLiteral("default");

    explicit NotificationActions(QDBusConnection bus, QObject* parent = nullptr);

    // Sends summary and body; false when it could not be sent. onClick runs
    // at most once, when the notification is clicked.
    bool show(const QString& summary, const QString& body, std::function<void()> onClick);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Waiting {
        QString summary;
        QString body;
        std::function<void()> onClick;
    };
    void send(Waiting notification);

    QDBusConnection m_bus;
    QHash<uint, std::function<void()>> m_clicks;
    // Unknown until the service answers GetCapabilities; none if it fails.
    std::optional<QStringList> m_capabilities;
    QList<Waiting> m_waiting;
};
