/*
 * Scripts an HTTP/1.1 provider over plain TCP. Bytes from a socket collect in its Connection's
 * buffer until takeRequest can cut out a whole request; onReadyRead records it, picks a route's
 * reply, the next queued one or a 500, and hands it to respond, which sends either a sized body or
 * a chain of chunks through sendPiece. The busy flag lets one reply at a time run on a connection,
 * and a finished reply goes back to onReadyRead for requests that were buffered meanwhile.
 * Everything runs on the server's event loop, which must be running for delays and data to arrive.
 */
#include "support/FakeModelServer.h"

#include <QJsonDocument>
#include <QTimer>

// The entry stays in m_connections until the server goes, even after its socket is deleted; the
// QPointer then reads null, which is why each step checks it first.
struct FakeModelServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false;  // a reply is being sent
};

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Parses one complete request from buffer, removing it; false when more bytes are needed.
bool takeRequest(QByteArray& buffer, RecordedRequest& out)
{
    // The buffer is left untouched on every false return, so parsing starts over from the first
    // byte when more data comes.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    RecordedRequest request;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with nothing before it, are skipped; a repeated header keeps
        // its last value.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    qsizetype consumed = headerEnd + 4;
    // Chunked framing wins over any Content-Length.
    if (request.headers.value("transfer-encoding").toLower() == "chunked") {
        QByteArray body;
        qsizetype pos = consumed;
        while (true) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return false;
            bool ok = false;
            const qsizetype size = buffer.mid(pos, lineEnd - pos).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return false;
            // Size line, data and closing CRLF must all be here. For "5\r\nhello\r\n0\r\n\r\n"
            // lineEnd is 1, so 1+2+5+2 = 10 bytes are needed and the next chunk starts at 10;
            // there lineEnd is 11, size is 0, and 15 bytes are consumed.
            if (buffer.size() < lineEnd + 2 + size + 2)
                return false;
            if (size == 0) {
                consumed = lineEnd + 4;
                break;
            }
            body += buffer.mid(lineEnd + 2, size);
            pos = lineEnd + 2 + size + 2;
        }
        request.body = body;
    } else {
        // With no Content-Length the body is empty, so a plain GET is complete at its blank line.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < consumed + length)
            return false;
        request.body = buffer.mid(consumed, length);
        consumed += length;
    }
    // Removes just this request; bytes of a following one stay for the next call.
    buffer.remove(0, consumed);
    out = request;
    return true;
}

}  // namespace

FakeResponse FakeResponse::json(const QJsonObject& object, int status)
{
    return text(QJsonDocument(object).toJson(QJsonDocument::Compact), status, "application/json");
}

FakeResponse FakeResponse::text(const QByteArray& body, int status, const QByteArray& contentType)
{
    FakeResponse response;
    response.status = status;
    response.body = body;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(contentType)));
    return response;
}

// With no pieces and a Complete ending, respond sends this as an empty body with Content-Length:
// 0, not as a chunked stream.
FakeResponse FakeResponse::eventStream(QList<Piece> pieces, Ending ending)
{
    FakeResponse response;
    response.pieces = std::move(pieces);
    response.ending = ending;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream")));
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
    return response;
}

// The delay comes before each piece, [DONE] included: three payloads at 20 ms with done set take
// at least 80 ms.
QList<FakeResponse::Piece> FakeResponse::sseEvents(const QList<QByteArray>& payloads, bool done, int delayMs)
{
    QList<Piece> pieces;
    for (const QByteArray& payload : payloads)
        pieces.append({"data: " + payload + "\n\n", delayMs});
    if (done)
        pieces.append({"data: [DONE]\n\n", delayMs});
    return pieces;
}

// Appends without replacing, so a name given twice is sent twice.
FakeResponse& FakeResponse::header(const QByteArray& name, const QByteArray& value)
{
    headers.append(qMakePair(QByteArray(name), QByteArray(value)));
    return *this;
}

QJsonObject RecordedRequest::json() const
{
    // A body that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

FakeModelServer::FakeModelServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeModelServer::onNewConnection);
    // Port 0 lets the system pick a free port, which port() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

FakeModelServer::~FakeModelServer()
{
    for (auto& connection : m_connections) {
        if (connection->socket)
            connection->socket->abort();
    }
}

quint16 FakeModelServer::port() const
{
    return m_server.serverPort();
}

QString FakeModelServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeModelServer::enqueue(FakeResponse response)
{
    m_queue.push_back(std::move(response));
}

void FakeModelServer::route(const QByteArray& path, FakeResponse response)
{
    m_routes.insert(path, std::move(response));
}

int FakeModelServer::openConnections() const
{
    int open = 0;
    for (const auto& connection : m_connections) {
        if (connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

void FakeModelServer::onNewConnection()
{
    // Several connections may be waiting behind one signal, so take them until none is left.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        socket->setParent(this);
        m_connections.append(connection);
        // A raw pointer is enough in the slot, because m_connections owns the entry as long as the
        // server lives.
        Connection* raw = connection.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadyRead(raw); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeModelServer::onReadyRead(Connection* connection)
{
    if (!connection->socket)
        return;
    connection->buffer += connection->socket->readAll();
    // While a reply is delayed or streaming, new bytes are only buffered. An immediate unstreamed
    // reply clears busy before respond returns, so the loop can go straight on to the next
    // buffered request.
    while (!connection->busy) {
        RecordedRequest request;
        if (!takeRequest(connection->buffer, request))
            return;
        m_requests.append(request);
        const int index = int(m_requests.size()) - 1;
        emit requestArrived(index);
        FakeResponse response;
        const QByteArray routePath = request.path.split('?').value(0);
        // A route's reply is copied and serves again; a queued reply is used up.
        if (m_routes.contains(routePath)) {
            response = m_routes.value(routePath);
        } else if (!m_queue.empty()) {
            response = std::move(m_queue.front());
            m_queue.pop_front();
        } else {
            response = FakeResponse::text("no scripted response", 500);
        }
        emit requestReceived(index);
        respond(connection, response);
    }
}

void FakeModelServer::respond(Connection* connection, const FakeResponse& response)
{
    // Finds the owning pointer for the raw one, so that the timers below can share ownership of
    // the connection.
    std::shared_ptr<Connection> shared;
    for (auto& candidate : m_connections) {
        if (candidate.get() == connection)
            shared = candidate;
    }
    if (!shared)
        return;
    // Set before the delay starts, so a request arriving during it waits its turn.
    shared->busy = true;
    auto start = [this, shared, response] {
        QTcpSocket* socket = shared->socket;
        if (!socket)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        // A Cut or Stall ending forces chunked framing even with no pieces, since a
        // Content-Length: 0 reply would already look complete to the client.
        const bool streamed = !response.pieces.isEmpty() || response.ending != FakeResponse::Ending::Complete;
        if (streamed) {
            head += "Transfer-Encoding: chunked\r\n";
        } else {
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        head += "Connection: keep-alive\r\n\r\n";
        socket->write(head);
        if (!streamed) {
            socket->write(response.body);
            shared->busy = false;
            // Bytes read while busy raise no further readyRead, so buffered requests need this
            // extra pass.
            QTimer::singleShot(0, this, [this, raw = shared.get()] { onReadyRead(raw); });
            return;
        }
        sendPiece(shared, response, 0);
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, start);
    else
        start();
}

// Sends the piece at index, then calls itself for the next; an index past the last piece applies
// the ending.
void FakeModelServer::sendPiece(std::shared_ptr<Connection> connection, FakeResponse response, int index)
{
    QTcpSocket* socket = connection->socket;
    if (!socket)
        return;
    if (index >= response.pieces.size()) {
        switch (response.ending) {
        case FakeResponse::Ending::Complete:
            socket->write("0\r\n\r\n");
            connection->busy = false;
            QTimer::singleShot(0, this, [this, raw = connection.get()] { onReadyRead(raw); });
            break;
        // Cut and Stall leave busy set, so no later request on this connection is answered.
        case FakeResponse::Ending::Cut:
            socket->flush();
            socket->disconnectFromHost();
            break;
        case FakeResponse::Ending::Stall:
            break;
        }
        return;
    }
    const FakeResponse::Piece piece = response.pieces[index];
    auto send = [this, connection, response, index, piece] {
        QTcpSocket* socket = connection->socket;
        if (!socket)
            return;
        // Not yet allowed: try the same piece again from a copy whose delay is 10 ms, whatever the
        // piece's own delay was.
        if (piece.after && !piece.after()) {
            FakeResponse rest = response;
            rest.pieces[index].delayMs = 10;
            sendPiece(connection, rest, index);
            return;
        }
        // An empty piece writes nothing, because a chunk of size 0 would end the stream. Sizes are
        // hexadecimal: 16 bytes are announced as "10".
        if (!piece.bytes.isEmpty())
            socket->write(QByteArray::number(piece.bytes.size(), 16) + "\r\n" + piece.bytes + "\r\n");
        socket->flush();
        sendPiece(connection, response, index + 1);
    };
    if (piece.delayMs > 0)
        QTimer::singleShot(piece.delayMs, this, send);
    else
        send();
}
