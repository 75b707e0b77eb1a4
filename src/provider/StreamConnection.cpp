/*
 * Carries one HTTP/1.1 request over its own socket and hands the status, the headers and the
 * decoded body to the sink as they arrive. A connection is taken from the idle store or opened
 * anew, through a CONNECT tunnel when an HTTP proxy serves an https address; send() writes the
 * request once the way is open, and onRead() drives the parser from then on. The exchange closes
 * through end(), through fallBack(), which passes it on, or silently through abort(). m_ended is
 * set first in each of these, and the socket handlers check it.
 */
#include "provider/StreamConnection.h"

#include "provider/IdleConnections.h"
#include "provider/NetworkError.h"

#include <QLocale>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// Header values are written as they stand, so a line break inside one would start a new header or
// end the head.
bool cleanLine(const QByteArray& text)
{
    for (const char c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// The characters HTTP allows in a method or header name; an empty name is refused.
bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

// The languages a network reply offers: the system locale, English, then any.
QByteArray acceptLanguage()
{
    const QString locale = QLocale::system().name().replace(u'_', u'-');
    // The "C" locale names no language. Otherwise "de_DE" becomes "de-DE,en,*" and "en_US" becomes
    // "en-US,*".
    if (locale == u"C")
        return "en,*";
    if (locale.startsWith(u"en-"))
        return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

bool isSecure(const QUrl& url)
{
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

// "host[:port]", the port left out when it is the scheme's own unless always is set.
QByteArray authority(const QUrl& url, bool always)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets, and its colons would run into the port: "::1" with
    // port 8443 must read "[::1]:8443".
    if (host.contains(':'))
        host = '[' + host + ']';
    const int own = isSecure(url) ? 443 : 80;
    // For https on host h with port 443 this gives "h", or "h:443" when always is set, as CONNECT
    // needs the port spelled out.
    if (always || (url.port() != -1 && url.port() != own))
        host += ':' + QByteArray::number(url.port(own));
    return host;
}

// Gives a whole header line with its line end, or nothing without a user name, so that
// openTunnel() can join it in either case.
QByteArray proxyAuthorization(const QNetworkProxy& proxy)
{
    if (proxy.user().isEmpty())
        return {};
    return "Proxy-Authorization: Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64() + "\r\n";
}

}  // namespace

// Accepts only what requestHead() and connectNew() can express: http or https, a host, no login in
// the address, and names and values that fit on their header lines.
bool StreamConnection::handles(const QNetworkRequest& request, const QByteArray& method)
{
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // The attribute asks for HTTP/2 from the first byte, while this class writes HTTP/1.1.
    if (!isToken(method) || request.attribute(QNetworkRequest::Http2DirectAttribute).toBool())
        return false;
    for (const QByteArray& name : request.rawHeaderList())
        if (!isToken(name) || !cleanLine(request.rawHeader(name)))
            return false;
    // A proxy the network stack would use (the environment's, the application's)
    // keeps the request there, but for an HTTP proxy tunnelling HTTPS.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy || proxyFor(url).has_value();
}

// No value means either a direct connection or a proxy this class does not use; handles() tells
// the two apart with its own query. Only the first proxy offered is considered.
std::optional<QNetworkProxy> StreamConnection::proxyFor(const QUrl& url)
{
    if (!isSecure(url))
        return std::nullopt;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    if (proxies.isEmpty())
        return std::nullopt;
    const QNetworkProxy& proxy = proxies.first();
    if (proxy.type() != QNetworkProxy::HttpProxy || proxy.hostName().isEmpty() || proxy.port() <= 0 ||
        !cleanLine(proxy.hostName().toUtf8()))
        return std::nullopt;
    return proxy;
}

// Headers set on the request replace the defaults here, except Content-Length and Connection,
// which are left out of the copy because the head writes its own. decode may be null.
QByteArray StreamConnection::requestHead(const QNetworkRequest& request, const QByteArray& method, qsizetype bodySize,
                                         bool* decode)
{
    const QUrl url = request.url();
    // Only path and query go into the request line; an address with neither asks for "/".
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\n";
    if (!request.hasRawHeader("Host"))
        head += "Host: " + authority(url, false) + "\r\n";
    for (const QByteArray& name : request.rawHeaderList()) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 || name.compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + request.rawHeader(name) + "\r\n";
    }
    // An empty POST still states a length of 0, so the server does not wait for a body.
    if (bodySize > 0 || method == "POST" || method == "PUT" || method == "PATCH")
        head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    head += "Connection: keep-alive\r\n";
    // The body is decoded only when the coding was offered here. A caller that set Accept-Encoding
    // itself receives the bytes as sent.
    const bool ownCoding = !request.hasRawHeader("Accept-Encoding");
    if (ownCoding)
        head += "Accept-Encoding: gzip, deflate\r\n";
    if (decode)
        *decode = ownCoding;
    if (!request.hasRawHeader("Accept-Language"))
        head += "Accept-Language: " + acceptLanguage() + "\r\n";
    if (!request.hasRawHeader("User-Agent"))
        head += "User-Agent: Mozilla/5.0\r\n";
    head += "\r\n";
    return head;
}

// Codes without a case fall to the range checks: 502 gives UnknownServerError, 422
// UnknownContentError and 302 NoError.
QNetworkReply::NetworkError StreamConnection::statusError(int status)
{
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: break;
    }
    if (status > 500)
        return QNetworkReply::UnknownServerError;
    if (status >= 400)
        return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

// m_parser is told of a HEAD request because its response has no body whatever length the headers
// state. It reads m_method, not the moved-from argument, so m_method has to be declared before it
// in the class.
StreamConnection::StreamConnection(QNetworkRequest request, QByteArray method, QByteArray body, Sink sink,
                                   IdleConnections* idle, QObject* parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_method(std::move(method)),
      m_body(std::move(body)),
      m_sink(std::move(sink)),
      m_idle(idle),
      m_parser(m_method == "HEAD")
{
    const QUrl url = m_request.url();
    const bool secure = isSecure(url);
    // The key under which a connection is kept. It names everything that makes two connections
    // differ in where they lead: scheme, host, port, the name checked in the certificate and,
    // below, the proxy with its user.
    m_origin = QStringLiteral("%1://%2:%3 %4")
                   .arg(url.scheme().toLower(), url.host().toLower())
                   .arg(url.port(secure ? 443 : 80))
                   .arg(m_request.peerVerifyName());
    m_proxy = proxyFor(url);
    if (m_proxy)
        m_origin += QStringLiteral(" via %1:%2 %3").arg(m_proxy->hostName()).arg(m_proxy->port()).arg(m_proxy->user());
    if (secure) {
        QSslConfiguration tls = m_request.sslConfiguration();
        // With only this protocol offered, the TLS handshake cannot settle on HTTP/2. m_tls also
        // serves as the sign of an https request from here on.
        tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        m_tls = tls;
    }
}

StreamConnection::~StreamConnection()
{
    // The sink hears nothing of an exchange that is destroyed before its end.
    m_ended = true;
    closeSocket();
}

void StreamConnection::start()
{
    if (m_idle) {
        // A kept connection needs no connect, tunnel or handshake, so the request is written at
        // once. m_reused lets onError() replace it if it turns out to be dead.
        if (QAbstractSocket* kept = m_idle->take(m_origin, m_tls)) {
            m_reused = true;
            adopt(kept);
            send();
            return;
        }
    }
    connectNew();
}

void StreamConnection::connectNew()
{
    const QUrl url = m_request.url();
    const quint16 port = quint16(url.port(m_tls ? 443 : 80));
    // Cleared so that a failure of the new connection is reported, not tried again.
    m_reused = false;
    if (m_tls) {
        auto* socket = new QSslSocket(this);
        socket->setSslConfiguration(*m_tls);
        if (!m_request.peerVerifyName().isEmpty())
            socket->setPeerVerifyName(m_request.peerVerifyName());
        else if (m_proxy)
            socket->setPeerVerifyName(url.host());
        // Both ways to TLS, direct or inside the tunnel, reach send() through this signal, so the
        // request never leaves unencrypted.
        connect(socket, &QSslSocket::encrypted, this, &StreamConnection::send);
        adopt(socket);
        // Keeps the application's proxy from being applied by the socket itself; the tunnel is
        // asked for by hand.
        socket->setProxy(QNetworkProxy::NoProxy);
        if (m_proxy) {
            connect(socket, &QAbstractSocket::connected, this, &StreamConnection::openTunnel);
            socket->connectToHost(m_proxy->hostName(), quint16(m_proxy->port()));
        } else {
            socket->connectToHostEncrypted(url.host(), port);
        }
    } else {
        auto* socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &StreamConnection::send);
        adopt(socket);
        socket->setProxy(QNetworkProxy::NoProxy);
        socket->connectToHost(url.host(), port);
    }
}

// Asks the proxy for a tunnel to the server; TLS starts inside it once granted.
void StreamConnection::openTunnel()
{
    if (m_ended || !m_socket)
        return;
    const QByteArray target = authority(m_request.url(), true);
    // While m_tunnel is set, onRead() treats incoming bytes as the proxy's answer. The flag is the
    // one used for HEAD, since a granted CONNECT is followed by the tunnel and not by a body.
    m_tunnel.emplace(true);
    m_socket->write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n" + proxyAuthorization(*m_proxy) + "\r\n");
}

void StreamConnection::readTunnel()
{
    m_tunnel->feed(m_socket->readAll());
    switch (m_tunnel->state()) {
    // The head is not complete yet; the next readyRead brings more.
    case HttpResponseParser::State::head: return;
    case HttpResponseParser::State::failed: end(QNetworkReply::ProtocolFailure, QStringLiteral("CONNECT")); return;
    default: break;
    }
    const int status = m_tunnel->status();
    // The status is read first because this destroys the parser. From here on incoming bytes
    // belong to the server's response.
    m_tunnel.reset();
    if (status / 100 == 2) {
        // The cast holds because m_proxy is set only for https, where connectNew() makes a
        // QSslSocket.
        static_cast<QSslSocket*>(m_socket)->startClientEncryption();
        return;
    }
    if (m_sink.fallBack) {
        // A refusal (a login the network manager may speak in another scheme)
        // goes that way, so that it is answered as the network manager answers it.
        fallBack();
        return;
    }
    end(status == 407 ? QNetworkReply::ProxyAuthenticationRequiredError : QNetworkReply::ProxyConnectionRefusedError,
        QStringLiteral("CONNECT %1").arg(status));
}

// The socket is closed before the sink takes over, so no late signal can report on a request that
// now runs elsewhere. The sink's end is not called.
void StreamConnection::fallBack()
{
    m_ended = true;
    closeSocket();
    m_sink.fallBack();
}

// Takes ownership of a new or a kept socket. Certificate errors are only noted, never ignored, so
// the handshake still fails and the code reaches the sink with the end. A plain disconnect is
// handled by onError() as well.
void StreamConnection::adopt(QAbstractSocket* socket)
{
    m_socket = socket;
    socket->setParent(this);
    if (auto* secure = qobject_cast<QSslSocket*>(socket))
        connect(secure, &QSslSocket::sslErrors, this,
                [this](const QList<QSslError>& errors) { m_certificateCode = certificateErrorCode(errors); });
    connect(socket, &QIODevice::readyRead, this, &StreamConnection::onRead);
    connect(socket, &QAbstractSocket::errorOccurred, this, &StreamConnection::onError);
    connect(socket, &QAbstractSocket::disconnected, this, &StreamConnection::onError);
}

void StreamConnection::send()
{
    // m_sent allows one write per connection; onError() clears it before a second attempt.
    if (m_ended || m_sent)
        return;
    m_sent = true;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // The body is kept until the answer starts: a kept connection the server
    // closed meanwhile sends it again over a new one.
    m_socket->write(requestHead(m_request, m_method, m_body.size(), &m_decode) + m_body);
}

// Passes on the head, then the body, then the end. The order matters when one read brings all
// three, as a short response does.
void StreamConnection::onRead()
{
    if (m_ended || !m_socket)
        return;
    if (m_tunnel) {
        readTunnel();
        return;
    }
    const QByteArray bytes = m_socket->readAll();
    // The first byte of an answer rules out sending the request again, so the body is no longer
    // needed.
    if (!bytes.isEmpty() && !m_received) {
        m_received = true;
        m_body.clear();
    }
    m_parser.feed(bytes);
    if (m_parser.hasHead() && !m_headReported) {
        m_headReported = true;
        m_decoder = std::make_unique<HttpContentDecoder>(m_decode ? m_parser.header("Content-Encoding") : QByteArray(),
                                                         m_request.decompressedSafetyCheckThreshold());
        m_sink.head(m_parser.status(), m_parser.headers());
        // The sink may have called abort() from inside its callback, so this is checked after each
        // call to it.
        if (m_ended)
            return;
    }
    const QByteArray body = m_parser.takeBody();
    if (!body.isEmpty()) {
        QByteArray decoded;
        if (!m_decoder->decode(body, decoded)) {
            end(QNetworkReply::ProtocolFailure, QStringLiteral("Content-Encoding"));
            return;
        }
        // Compressed input may yield no output yet, and an empty piece is not passed on.
        if (!decoded.isEmpty())
            m_sink.data(std::move(decoded));
        if (m_ended)
            return;
    }
    // Looked at only after the body was handed over, so the last piece is not lost when the
    // response completes or fails.
    switch (m_parser.state()) {
    case HttpResponseParser::State::failed:
        if (m_parser.failure() == HttpResponseParser::Failure::malformed)
            end(QNetworkReply::ProtocolFailure, QStringLiteral("HTTP"));
        else
            end(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
        break;
    case HttpResponseParser::State::done:
        // A response complete as HTTP can still hold a compressed body that stops short; that
        // counts as a failure even with status 200.
        if (!m_decoder->finish())
            end(QNetworkReply::ProtocolFailure, QStringLiteral("Content-Encoding"));
        else
            end(statusError(m_parser.status()), {});
        break;
    default: break;
    }
}

// Serves errors and plain disconnects alike. The two often come as a pair, and the first check
// drops the second one once the exchange has ended.
void StreamConnection::onError()
{
    if (m_ended || !m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    // The request goes out again at most once: no byte was received, so m_body is still whole, and
    // connectNew() clears m_reused. The parser and m_sent start afresh for the new connection.
    if (m_reused && !m_received) {
        // The server closed the kept connection before this request reached it.
        closeSocket();
        m_parser = HttpResponseParser(m_method == "HEAD");
        m_sent = false;
        connectNew();
        return;
    }
    // A certificate that failed its check is left out here, so it is reported and not tried again
    // by another route.
    if (m_proxy && !m_sent && !m_certificateCode && m_sink.fallBack) {
        // Nothing went through the proxy yet: the network manager tries it and reports as it does.
        fallBack();
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError || m_socket->state() == QAbstractSocket::UnconnectedState) {
        // UnknownSocketError is what a socket reports when no error occurred, that is, on a plain
        // disconnect.
        if (m_sent && (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::UnknownSocketError)) {
            // What the socket still holds is the end of the response.
            onRead();
            if (m_ended)
                return;
            // A response without a stated length ends when the connection does. The parser is told
            // so, and the second onRead() acts on the state this leaves.
            m_parser.close();
            onRead();
            return;
        }
    }
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    // Until the request is out, through a proxy the errors are the proxy's.
    const bool proxy = m_proxy && !m_sent;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        code = proxy ? QNetworkReply::ProxyConnectionRefusedError : QNetworkReply::ConnectionRefusedError;
        break;
    case QAbstractSocket::RemoteHostClosedError:
        code = proxy ? QNetworkReply::ProxyConnectionClosedError : QNetworkReply::RemoteHostClosedError;
        break;
    case QAbstractSocket::HostNotFoundError:
        code = proxy ? QNetworkReply::ProxyNotFoundError : QNetworkReply::HostNotFoundError;
        break;
    case QAbstractSocket::SocketTimeoutError: code = QNetworkReply::TimeoutError; break;
    case QAbstractSocket::SslHandshakeFailedError:
        // A handshake that failed for a reason other than the certificate may still be handed
        // over, as the request has not been written.
        if (!m_sent && !m_certificateCode && m_sink.fallBack) {
            fallBack();
            return;
        }
        code = QNetworkReply::SslHandshakeFailedError;
        break;
    default: break;
    }
    end(code, m_socket->errorString());
}

// Runs at most once, however many signals follow. The connection is kept for the next request only
// if the parser finds it reusable and it is still open.
void StreamConnection::end(QNetworkReply::NetworkError error, const QString& detail)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_idle && m_socket && m_parser.reusable() && m_socket->state() == QAbstractSocket::ConnectedState) {
        // Emptying m_socket and cutting its signals must come before it is given away, or this
        // object would go on reacting to a connection another request uses.
        QAbstractSocket* socket = std::exchange(m_socket, nullptr);
        socket->disconnect(this);
        m_idle->keep(m_origin, m_tls, socket);
    } else {
        closeSocket();
    }
    m_sink.end(error, detail, m_certificateCode);
}

// Stops without telling the sink, unlike end().
void StreamConnection::abort()
{
    m_ended = true;
    closeSocket();
}

void StreamConnection::closeSocket()
{
    if (!m_socket)
        return;
    // m_socket is emptied and the signals are cut first because abort() can emit disconnected,
    // which would lead back into onError(). Deletion is put off since this may run inside one of
    // the socket's own signals.
    QAbstractSocket* socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
