#pragma once

#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <optional>

class QAbstractSocket;

// Connections whose stream ended cleanly, kept open a while on their thread
// for the next request to the same server and with the same TLS settings.
// Anything the server sends or a close on a kept connection drops it, also
// when it still waits in the kernel as the connection is taken.
class IdleConnections : public QObject {
public:
    static constexpr int keepMs = 30'000;
    static constexpr int maxKept = 4;

    using QObject::QObject;

    // A kept connection to origin (scheme, host, port and verified name), or nullptr; the caller owns it then.
    QAbstractSocket* take(const QString& origin, const std::optional<QSslConfiguration>& tls);
    // Keeps the connection, now a child of this, until taken, closed or keepMs passed.
    void keep(const QString& origin, const std::optional<QSslConfiguration>& tls, QAbstractSocket* socket);
    int size() const { return int(m_kept.size()); }

private:
    struct Kept {
        QString origin;
        std::optional<QSslConfiguration> tls;
        QAbstractSocket* socket;
        class QTimer* expiry;
        std::optional<quint64> received;  // by the kernel's count, when kept
    };
    void drop(QAbstractSocket* socket);

    QList<Kept> m_kept;  // oldest first
};
