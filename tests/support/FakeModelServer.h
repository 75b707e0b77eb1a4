#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <memory>

// One scripted reply of the fake provider.
struct FakeResponse {
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;  // after the previous piece (or the request)
        // When set, the piece waits (after its delay) until this holds; looked at every 10 ms.
        std::function<bool()> after;
    };
    enum class Ending {
        Complete,  // the chunked stream ends properly
        Cut,       // the connection closes with no end of stream
        Stall,     // nothing more is sent; the connection stays open
    };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;      // sent whole with Content-Length when there are no pieces
    QList<Piece> pieces;  // sent as chunks of a chunked body
    Ending ending = Ending::Complete;
    int delayMs = 0;      // before the status line

    static FakeResponse json(const QJsonObject& object, int status = 200);
    static FakeResponse text(const QByteArray& body, int status = 200, const QByteArray& contentType = "text/plain");
    // A text/event-stream reply; each piece is sent as written (split lines anywhere).
    static FakeResponse eventStream(QList<Piece> pieces, Ending ending = Ending::Complete);
    // "data: <payload>\n\n" for each payload, plus "data: [DONE]\n\n" when done is set.
    static QList<Piece> sseEvents(const QList<QByteArray>& payloads, bool done = true, int delayMs = 0);

    FakeResponse& header(const QByteArray& name, const QByteArray& value);
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;  // with query
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QJsonObject json() const;
};

// An HTTP/1.1 server on 127.0.0.1 with a random port that answers each request
// with the next scripted reply (or a route's reply) and records every request.
class FakeModelServer : public QObject {
    Q_OBJECT
public:
    explicit FakeModelServer(QObject* parent = nullptr);
    ~FakeModelServer() override;

    quint16 port() const;
    QString baseUrl() const;  // http://127.0.0.1:<port>

    // Replies in order, to requests on any path without a route.
    void enqueue(FakeResponse response);
    // Always answers requests whose path (without query) is path.
    void route(const QByteArray& path, FakeResponse response);

    const QList<RecordedRequest>& requests() const { return m_requests; }
    int pendingResponses() const { return int(m_queue.size()); }
    int openConnections() const;

signals:
    // Before the reply is chosen: a slot may still enqueue the reply to this request.
    void requestArrived(int index);
    void requestReceived(int index);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(Connection* connection);
    void respond(Connection* connection, const FakeResponse& response);
    void sendPiece(std::shared_ptr<Connection> connection, FakeResponse response, int index);

    QTcpServer m_server;
    std::deque<FakeResponse> m_queue;
    QHash<QByteArray, FakeResponse> m_routes;
    QList<RecordedRequest> m_requests;
    QList<std::shared_ptr<Connection>> m_connections;
};
