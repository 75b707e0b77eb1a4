/*
 * Answers HTTP requests with bytes the test supplies, on one port shared by one or more loopback
 * addresses. Every listener hands its sockets to onConnection, which gathers a request head,
 * records it and asks the handler, or the routes when no handler is set. The recorded requests,
 * the handler, the routes and the silence mode are shared by all listeners. Everything runs from
 * signals, so an event loop must be running.
 */
#include "support/RawHttpServer.h"

#include <QTcpSocket>

#include <sys/socket.h>

RawHttpServer::RawHttpServer(QHostAddress address, QObject* parent) : QObject(parent)
{
    m_server.listen(address, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] { onConnection(m_server); });
}

// Takes the port the first listener was given, so that one must be listening already. A server
// that cannot listen is dropped and m_also stays as it was.
bool RawHttpServer::alsoListen(const QHostAddress& address)
{
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, port()))
        return false;
    // The raw pointer stays good for the handler: m_also owns the server, and growth of the vector
    // moves only the owning pointers.
    QTcpServer* listening = server.get();
    connect(listening, &QTcpServer::newConnection, this, [this, listening] { onConnection(*listening); });
    m_also.push_back(std::move(server));
    return true;
}

QString RawHttpServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(address()).arg(port());
}

void RawHttpServer::route(const QByteArray& path, QByteArray raw)
{
    m_routes.insert(path, std::move(raw));
}

// extraHeaders goes in verbatim, so each of its lines must bring its own "\r\n".
QByteArray RawHttpServer::response(int status, const QByteArray& contentType, const QByteArray& body,
                                   const QByteArray& extraHeaders)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n";
    return head + body;
}

void RawHttpServer::onConnection(QTcpServer& server)
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // Only the head is waited for; a body does not reach RawRequest.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            RawRequest request;
            request.peer = socket->peerAddress();
            // Splitting at "\n" leaves a "\r" that trimmed() removes: "GET /a?b=1 HTTP/1.1\r"
            // gives the method GET and the target /a?b=1.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            buffer->clear();
            // Recorded before the handler is called, so the handler already finds this request in
            // requests().
            m_requests.append(request);
            // A handler replaces the routes altogether, even when it returns nothing. A path
            // without a route gives an empty answer and so counts as silence.
            QByteArray answer = m_handler ? m_handler(request) : m_routes.value(request.path());
            if (answer.isEmpty()) {
                if (m_silence == Silence::reset) {
                    // Linger 0: the close sends a reset instead of an end of stream.
                    const linger hard{1, 0};
                    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
                    socket->abort();
                }
                return;
            }
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }
}
