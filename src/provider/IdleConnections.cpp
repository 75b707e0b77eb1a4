#include "provider/IdleConnections.h"

#include <QAbstractSocket>
#include <QSslSocket>
#include <QTimer>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <optional>

namespace {

// The bytes the connection has received from the server so far, as the
// kernel counts them; nullopt where it cannot say.
std::optional<quint64> receivedBytes(QAbstractSocket* socket)
{
    tcp_info info {};
    socklen_t size = sizeof(info);
    if (::getsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < socklen_t(offsetof(tcp_info, tcpi_bytes_received) + sizeof(info.tcpi_bytes_received)))
        return std::nullopt;
    return info.tcpi_bytes_received;
}

// Nothing came from the server since the last answer: no bytes read or still
// in the kernel (those the event loop has not yet taken), none the TLS layer
// holds of a record it cannot decrypt yet (counted by the kernel since the
// connection was kept), and no close.
bool quiet(QAbstractSocket* socket, std::optional<quint64> receivedWhenKept)
{
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() > 0)
        return false;
    if (receivedWhenKept && receivedBytes(socket) != receivedWhenKept)
        return false;
    if (auto* secure = qobject_cast<QSslSocket*>(socket); secure && secure->encryptedBytesAvailable() > 0)
        return false;
    char byte;
    const ssize_t peeked = ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

QAbstractSocket* IdleConnections::take(const QString& origin, const std::optional<QSslConfiguration>& tls)
{
    for (qsizetype i = m_kept.size() - 1; i >= 0; --i) {
        const Kept& kept = m_kept.at(i);
        if (kept.origin != origin || kept.tls != tls)
            continue;
        QAbstractSocket* socket = kept.socket;
        const std::optional<quint64> received = kept.received;
        delete kept.expiry;
        m_kept.removeAt(i);
        socket->disconnect(this);
        socket->setParent(nullptr);
        if (quiet(socket, received))
            return socket;
        socket->abort();
        socket->deleteLater();
    }
    return nullptr;
}

void IdleConnections::keep(const QString& origin, const std::optional<QSslConfiguration>& tls, QAbstractSocket* socket)
{
    socket->setParent(this);
    auto* expiry = new QTimer(socket);
    m_kept.append({origin, tls, socket, expiry, receivedBytes(socket)});
    connect(socket, &QIODevice::readyRead, this, [this, socket] { drop(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { drop(socket); });
    expiry->setSingleShot(true);
    connect(expiry, &QTimer::timeout, this, [this, socket] { drop(socket); });
    expiry->start(keepMs);
    while (m_kept.size() > maxKept)
        drop(m_kept.constFirst().socket);
}

void IdleConnections::drop(QAbstractSocket* socket)
{
    for (qsizetype i = 0; i < m_kept.size(); ++i) {
        if (m_kept.at(i).socket != socket)
            continue;
        m_kept.removeAt(i);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        return;
    }
}
