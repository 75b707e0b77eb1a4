/*
 * Sends one GET to an address chosen beforehand and gathers the raw answer until the server closes
 * the connection. fetch starts an Exchange and waits on outcome; the socket's signals drive the
 * Exchange through sending, draining and ending, and either finish or fail settles outcome. m_done
 * guards that: once it is set, later reads, errors and closes are ignored. Status and headers are
 * not looked at here; the bytes go back as they came, up to the response cap.
 */
#include "web/PinnedPage.h"

#include "base/Errors.h"
#include "base/OneShotWait.h"
#include "provider/NetworkError.h"
#include "web/FastWebLookup.h"
#include "web/FetchNetwork.h"
#include "web/PageResponse.h"
#include "web/PublicAddress.h"
#include "platform/TrustedRoots.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <memory>

namespace {

int codeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return NetworkError::cannotConnectToHost;
    case QAbstractSocket::RemoteHostClosedError: return NetworkError::networkConnectionLost;
    case QAbstractSocket::HostNotFoundError: return NetworkError::cannotFindHost;
    case QAbstractSocket::SocketTimeoutError: return NetworkError::timedOut;
    case QAbstractSocket::NetworkError: return NetworkError::notConnectedToInternet;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return NetworkError::secureConnectionFailed;
    default: return NetworkError::unknown;
    }
}

// One connection's exchange; settles outcome once.
class Exchange : public QObject {
public:
    Exchange(bool tls, QByteArray request, OneShotWait<QByteArray> outcome)
        : m_tls(tls), m_request(std::move(request)), m_outcome(std::move(outcome))
    {
        // Keeps an application-wide proxy from applying, so the socket connects to the address
        // itself.
        m_socket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        m_socket.setReadBufferSize(0);
        // With TLS the request waits for encrypted, so it is not written before the handshake has
        // finished.
        connect(&m_socket, &QSslSocket::connected, this, [this] {
            if (!m_tls)
                send();
        });
        connect(&m_socket, &QSslSocket::encrypted, this, [this] { send(); });
        connect(&m_socket, &QSslSocket::readyRead, this, [this] { drain(); });
        connect(&m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) { onError(error); });
        connect(&m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            // The errors are not ignored, so the handshake fails afterwards; this remembers why,
            // and onError then reports the untrusted certificate instead of a general TLS failure.
            m_certificate = errors.isEmpty() ? std::nullopt : std::optional<int>(NetworkError::serverCertificateUntrusted);
        });
        connect(&m_socket, &QSslSocket::disconnected, this, [this] { finish(); });
    }

    void start(const QString& address, quint16 port, const QString& serverName, const QSslConfiguration& tls)
    {
        if (m_tls) {
            m_socket.setSslConfiguration(tls);
            // Connects to the address, while serverName is what the certificate is checked
            // against.
            m_socket.connectToHostEncrypted(address, port, serverName);
        } else {
            m_socket.connectToHost(address, port);
        }
    }

    void abort()
    {
        m_done = true;
        m_socket.abort();
    }

private:
    void send()
    {
        if (m_sent)
            return;
        m_sent = true;
        m_socket.write(m_request);
    }

    void drain()
    {
        if (m_done)
            return;
        m_buffer += m_socket.readAll();
        if (m_buffer.size() > FastWebLookup::kResponseCap)
            fail(std::make_exception_ptr(WorkspaceError(QStringLiteral("网页内容过大。"))));
    }

    void onError(QAbstractSocket::SocketError error)
    {
        if (m_done)
            return;
        // The server closing after its answer is the end of the stream.
        if (error == QAbstractSocket::RemoteHostClosedError && m_sent) {
            finish();
            return;
        }
        const int code = codeOf(error);
        fail(std::make_exception_ptr(NetworkError(m_certificate && code == NetworkError::secureConnectionFailed ? *m_certificate : code,
                                                  std::nullopt, m_socket.errorString())));
    }

    void finish()
    {
        if (m_done)
            return;
        // Takes in bytes that arrived with the close; drain may itself fail on the cap, hence the
        // second check.
        drain();
        if (m_done)
            return;
        // A reset reads as an end of stream here; a close before any byte of
        // an answer is taken for the lost connection it mostly is.
        if (!m_sent || m_buffer.isEmpty()) {
            fail(std::make_exception_ptr(NetworkError(NetworkError::networkConnectionLost)));
            return;
        }
        m_done = true;
        m_outcome.complete(m_buffer);
    }

    void fail(std::exception_ptr error)
    {
        // Set before abort(), whose disconnected signal would otherwise run finish and try to
        // settle outcome a second time.
        m_done = true;
        m_outcome.fail(std::move(error));
        m_socket.abort();
    }

    QSslSocket m_socket;
    bool m_tls;
    QByteArray m_request;
    OneShotWait<QByteArray> m_outcome;
    QByteArray m_buffer;
    bool m_sent = false;
    bool m_done = false;
    std::optional<int> m_certificate;
};

}  // namespace

namespace pinnedpage {

QCoro::Task<QByteArray> fetch(QUrl url, QString address, FetchNetwork& network, CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    const bool tls = url.scheme().toLower() == u"https";
    if (tls)
        co_await trustedroots::ready(cancellation);
    const int port = url.port() >= 0 ? url.port() : (tls ? 443 : 80);
    OneShotWait<QByteArray> outcome;
    // The Exchange gets its own copy of outcome and settles it from the socket's signals while
    // this coroutine waits.
    auto exchange = std::make_unique<Exchange>(tls, pageresponse::request(url), outcome);
    exchange->start(address, quint16(port), publicaddress::bareHost(url), network.tls());
    std::exception_ptr error;
    QByteArray response;
    try {
        response = co_await outcome.wait(cancellation);
    } catch (...) {
        // Kept until the socket is closed, so success, failure and cancellation share one cleanup.
        error = std::current_exception();
    }
    exchange->abort();
    // This coroutine may be resumed from inside one of the Exchange's own slots, so deletion is
    // left to the event loop rather than done under that slot.
    exchange.release()->deleteLater();
    if (error)
        std::rethrow_exception(error);
    co_return response;
}

}  // namespace pinnedpage
