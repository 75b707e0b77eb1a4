#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <vector>

// A request as a RawHttpServer read it.
struct RawRequest {
    QByteArray method;
    QByteArray target;  // path with query, as sent
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QHostAddress peer;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QByteArray path() const { return target.split('?').value(0); }
};

// An HTTP server on a loopback address that answers each request with raw
// bytes chosen by the test and then closes the connection (or, for an
// empty answer, keeps it open without a word, or resets it).
class RawHttpServer : public QObject {
public:
    enum class Silence { hang, reset };
    // The raw answer to a request; an empty answer means silence.
    using Handler = std::function<QByteArray(const RawRequest&)>;

    explicit RawHttpServer(QHostAddress address = QHostAddress(QStringLiteral("127.0.0.1")), QObject* parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return m_server.serverAddress().toString(); }
    // "http://<address>:<port>"
    QString baseUrl() const;

    // Listens on address too, at the same port; false when that port is taken there.
    bool alsoListen(const QHostAddress& address);

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers path (without query) with raw, or status and body with a Content-Type.
    void route(const QByteArray& path, QByteArray raw);
    void setSilence(Silence silence) { m_silence = silence; }

    const QList<RawRequest>& requests() const { return m_requests; }

    // A complete response with Content-Length.
    static QByteArray response(int status, const QByteArray& contentType, const QByteArray& body,
                               const QByteArray& extraHeaders = {});

private:
    void onConnection(QTcpServer& server);

    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpServer>> m_also;
    Handler m_handler;
    QHash<QByteArray, QByteArray> m_routes;
    Silence m_silence = Silence::hang;
    QList<RawRequest> m_requests;
};
