#include "provider/IdleConnections.h"

#include <QAbstractSocket>
#include <QSslSocket>
#include <QTimer>

#include <sys/socket.h>

#include <cerrno>

namespace {

// Nothing came from the server since the last answer: no bytes read or still
// in the kernel (those the event loop has not yet taken), and no close.
bool quiet(QAbstractSocket* socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() > 0)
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
        delete kept.expiry;
        m_kept.removeAt(i);
        socket->disconnect(this);
        socket->setParent(nullptr);
        if (quiet(socket))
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
    m_kept.append({origin, tls, socket, expiry});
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
