/*
 * Plays a script of answers over plain TCP or TLS: the connection's number picks its list of
 * answers, and each request on it takes the next one. serve gives every socket a Link, onRequest
 * cuts one whole request from its buffer and records it, and sendFrom writes the answer piece by
 * piece on timers. After the last piece the connection is closed, reset or handed back to
 * onRequest. Late bytes gather in the Link until the test calls sendLate.
 */
#include "support/ScriptedHttpServer.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

// Shared by m_links and the pending callbacks, so it outlives its socket. The QPointer turns null
// when the socket is deleted, which is why it is checked before use in timers and in sendLate.
struct ScriptedHttpServer::Link {
    QPointer<QTcpSocket> socket;
    Connection answers;
    int connection = 0;
    int next = 0;     // the answer for the next request
    bool busy = false;  // an answer is being sent
    QByteArray buffer;
    QByteArray late;  // late bytes of the answers sent, not yet written
};

QByteArray ScriptedHttpServer::Seen::header(const QByteArray& name) const
{
    // The first line is the request line, not a header. The first match wins, and trimmed() also
    // removes the "\r" left by the split.
    for (const QByteArray& line : head.split('\n').mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray ScriptedHttpServer::Seen::target() const
{
    return head.left(head.indexOf('\n')).split(' ').value(1);
}

ScriptedHttpServer::ScriptedHttpServer(QList<Connection> script, std::optional<QSslConfiguration> tls)
    : m_script(std::move(script)), m_secure(tls.has_value())
{
    if (tls) {
        auto* secure = new QSslServer(this);
        secure->setSslConfiguration(*tls);
        m_server = secure;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
    m_server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
}

// The sockets are children of m_server and go only in the QObject destructor, after this class's
// members. Cutting their signals here keeps a handler from running on members already destroyed.
ScriptedHttpServer::~ScriptedHttpServer()
{
    for (const std::shared_ptr<Link>& link : m_links)
        if (link->socket)
            link->socket->disconnect(this);
}

quint16 ScriptedHttpServer::port() const
{
    return m_server->serverPort();
}

QString ScriptedHttpServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_secure ? "https" : "http").arg(port()).arg(path);
}

void ScriptedHttpServer::serve(QTcpSocket* socket)
{
    auto link = std::make_shared<Link>();
    link->socket = socket;
    link->connection = m_accepted++;
    // A connection past the end of the script gets an empty list, so its first request is recorded
    // and closed without an answer.
    link->answers = m_script.value(link->connection);
    m_links.append(link);
    // Small pieces leave as they are written instead of being held back to be joined with later
    // ones.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, link] {
        link->buffer += link->socket->readAll();
        onRequest(link);
    });
}

void ScriptedHttpServer::onRequest(const std::shared_ptr<Link>& link)
{
    // A request that comes during an answer waits in the buffer until sendFrom calls here again.
    if (link->busy || !link->socket)
        return;
    const qsizetype end = link->buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Seen seen;
    seen.connection = link->connection;
    seen.head = link->buffer.left(end);
    // A missing Content-Length converts to 0, meaning no body. With end at 100 and a length of 20,
    // the request is whole at 124 bytes.
    const qsizetype length = seen.header("Content-Length").toLongLong();
    if (link->buffer.size() < end + 4 + length)
        return;
    seen.body = link->buffer.mid(end + 4, length);
    // Only this request is removed; bytes of a following one stay for the next call.
    link->buffer.remove(0, end + 4 + length);
    seen.answered = link->next < link->answers.size();
    m_seen.append(seen);
    if (!seen.answered) {
        link->socket->disconnectFromHost();
        return;
    }
    link->busy = true;
    sendFrom(link, 0);
}

// Walks the pieces by index: for two pieces it is called with 0, 1 and 2, and the call with 2 ends
// the answer. Each delay therefore counts from the writing of the piece before.
void ScriptedHttpServer::sendFrom(const std::shared_ptr<Link>& link, int index)
{
    if (!link->socket)
        return;
    const Answer& answer = link->answers.at(link->next);
    if (index == answer.pieces.size()) {
        link->late += answer.late;
        // Both must change before onRequest runs, since it returns while busy is set and picks its
        // answer by next.
        ++link->next;
        link->busy = false;
        switch (answer.after) {
        // A request already in the buffer raises no new readyRead, so it has to be looked for
        // here.
        case After::keep: onRequest(link); break;
        case After::close: link->socket->disconnectFromHost(); break;
        case After::reset: reset(link->socket); break;
        }
        return;
    }
    QTimer::singleShot(answer.pieces.at(index).delayMs, this, [this, link, index] {
        if (!link->socket)
            return;
        link->socket->write(link->answers.at(link->next).pieces.at(index).bytes);
        link->socket->flush();
        sendFrom(link, index + 1);
    });
}

void ScriptedHttpServer::sendLate()
{
    for (const std::shared_ptr<Link>& link : m_links) {
        if (!link->socket || link->late.isEmpty())
            continue;
        // The exchange empties late, so a second call does not send the same bytes again.
        link->socket->write(std::exchange(link->late, QByteArray()));
        link->socket->flush();
    }
}

void ScriptedHttpServer::reset(QTcpSocket* socket)
{
    // Linger 0: the close sends a reset instead of an end of stream.
    const linger hard{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    socket->abort();
}
