#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "provider/HttpContentDecoder.h"
#include "provider/HttpResponseParser.h"

class IdleConnections;
class QAbstractSocket;

// One streamed request over an HTTP/1.1 connection of its own, on the thread
// that owns it. The socket is read when that thread gets round to it, so a
// burst of server writes costs one wake. Plain HTTP and HTTPS without a proxy,
// and HTTPS through the HTTP proxy the network stack would use (a CONNECT
// tunnel, the proxy's credentials sent as Basic); TLS checks as strict as the
// request's configuration (system CAs and the
// host name by default), certificate errors never ignored. Failures carry the
// codes a QNetworkReply would report. A connection whose answer ended cleanly
// is kept for the next request; a kept one the server closed meanwhile is
// replaced by a new one before anything was read.
class StreamConnection : public QObject {
public:
    struct Sink {
        std::function<void(int status, QList<QPair<QByteArray, QByteArray>> headers)> head;
        std::function<void(QByteArray bytes)> data;
        // The last report; NoError or the error a network reply gives for the status.
        std::function<void(QNetworkReply::NetworkError error, QString detail, std::optional<int> certificateCode)> end;
        // Nothing was sent: the handshake failed without a certificate error
        // (a host that will not speak HTTP/1.1 over TLS), or the proxy could
        // not be reached or refused the tunnel; the request should go another way.
        std::function<void()> fallBack;
    };

    // Whether the request can go this way: http or https with no proxy for its
    // URL, or https with an HTTP proxy; no user info, HTTP/1.1 allowed and clean header lines.
    static bool handles(const QNetworkRequest& request, const QByteArray& method);
    // The request line and headers sent; decode is set when the body's coding is undone here.
    static QByteArray requestHead(const QNetworkRequest& request, const QByteArray& method, qsizetype bodySize, bool* decode);
    // The HTTP proxy that tunnels a secure request to url, if one is to.
    static std::optional<QNetworkProxy> proxyFor(const QUrl& url);
    // The error a network reply reports for an HTTP status; NoError for 2xx and 3xx.
    static QNetworkReply::NetworkError statusError(int status);

    StreamConnection(QNetworkRequest request, QByteArray method, QByteArray body, Sink sink, IdleConnections* idle,
                     QObject* parent = nullptr);
    ~StreamConnection() override;

    void start();
    // Closes the socket at once; nothing more is reported.
    void abort();

private:
    void connectNew();
    void adopt(QAbstractSocket* socket);
    void send();
    void openTunnel();
    void readTunnel();
    void onRead();
    void onError();
    void fallBack();
    void end(QNetworkReply::NetworkError error, const QString& detail);
    void closeSocket();

    QNetworkRequest m_request;
    QByteArray m_method;
    QByteArray m_body;
    Sink m_sink;
    IdleConnections* m_idle;
    QString m_origin;
    std::optional<QSslConfiguration> m_tls;
    std::optional<QNetworkProxy> m_proxy;
    std::optional<HttpResponseParser> m_tunnel;  // the proxy's answer to CONNECT, while it is awaited
    QAbstractSocket* m_socket = nullptr;
    bool m_reused = false;
    bool m_received = false;
    HttpResponseParser m_parser;
    std::unique_ptr<HttpContentDecoder> m_decoder;
    bool m_decode = false;
    bool m_sent = false;
    bool m_headReported = false;
    bool m_ended = false;
    std::optional<int> m_certificateCode;
};
