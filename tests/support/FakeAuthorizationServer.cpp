#include "support/FakeAuthorizationServer.h"
#include "support/HttpRequestFraming.h"

#include "support/PrivateAuthority.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslKey>
#include <QSslSocket>
#include <QUrlQuery>
#include <memory>

namespace {

// extra must hold whole header lines, each with its own line end, because the blank line that
// closes the headers follows it directly.
QByteArray response(int status, const QByteArray& reason, const QByteArray& body,
                    const QByteArray& type = "application/json", const QByteArray& extra = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type
        + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Any status but 200 gets the reason Bad Request, so it suits only 200 and 400.
QByteArray json(const QJsonObject& object, int status = 200)
{
    return response(status, status == 200 ? "OK" : "Bad Request", QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The PKCE S256 challenge for a verifier: 32 hash bytes become 43 base64url characters without
// padding. The client must encode it the same way, as token compares the strings.
QString s256(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

FakeAuthorizationServer::FakeAuthorizationServer()
{
    // Each early return in here leaves the server not listening.
    if (!makePrivateAuthority(m_folder.path()))
        return;
    m_authority = QSslCertificate::fromPath(m_folder.filePath(QStringLiteral("ca.pem")));
    const QList<QSslCertificate> leaf = QSslCertificate::fromPath(m_folder.filePath(QStringLiteral("leaf.pem")));
    QFile key(m_folder.filePath(QStringLiteral("leaf.key")));
    if (m_authority.isEmpty() || leaf.isEmpty() || !key.open(QIODevice::ReadOnly))
        return;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The leaf comes first and its issuer after it, the order TLS expects of a chain.
    config.setLocalCertificateChain(leaf + m_authority);
    config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    m_server.setSslConfiguration(config);
    // Kept for the destructor. The default applies to the whole process, so code under test that
    // uses it accepts this server without knowing of the authority.
    m_previousDefault = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = m_previousDefault;
    trusting.addCaCertificates(m_authority);
    QSslConfiguration::setDefaultConfiguration(trusting);

    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal can stand for several waiting connections, so all are taken.
        while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection())) {
            // One buffer per connection, owned by the handler below, because a request may arrive
            // in several reads.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (!httprequestframing::complete(*buffer))
                    return;
                serve(socket, *buffer);
                buffer->clear();
            });
        }
    });
    // Port 0 lets the system choose a free one, which origin() then reports.
    m_ready = m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
}

// Without this, later tests in the same process would go on trusting this server's authority.
FakeAuthorizationServer::~FakeAuthorizationServer()
{
    if (!m_authority.isEmpty())
        QSslConfiguration::setDefaultConfiguration(m_previousDefault);
}

QString FakeAuthorizationServer::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
}

void FakeAuthorizationServer::serve(QSslSocket* socket, const QByteArray& request)
{
    const qsizetype end = request.indexOf("\r\n\r\n");
    // A request line such as "GET /o/authorize?x=1 HTTP/1.1" splits into method, target and
    // version. value() gives an empty array for a missing part, which then ends in the 404 branch.
    const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray method = first.value(0);
    const QUrl url(origin() + QString::fromUtf8(first.value(1)));
    const QByteArray body = request.mid(end + 4);
    QByteArray answer;
    if (method == "GET" && url.path() == QStringLiteral("/.well-known/oauth-authorization-server")) {
        answer = json({{"issuer", issuer()},
                       {"authorization_endpoint", issuer() + QStringLiteral("/authorize")},
                       {"token_endpoint", issuer() + QStringLiteral("/token")},
                       {"introspection_endpoint", issuer() + QStringLiteral("/introspect")},
                       {"response_types_supported", QJsonArray{"code"}},
                       {"grant_types_supported", QJsonArray{"authorization_code", "refresh_token"}},
                       {"code_challenge_methods_supported", QJsonArray{"S256"}}});
    } else if (method == "GET" && (url.path() == QStringLiteral("/broker/authorize") || url.path() == QStringLiteral("/o/authorize"))) {
        answer = authorize(url);
    } else if (method == "POST" && url.path() == QStringLiteral("/broker/token")) {
        QHash<QString, QString> fields;
        // A body that is no JSON object gives no fields, and a value that is not a string becomes
        // an empty one.
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            fields.insert(it.key(), it.value().toString());
        answer = token(url.path(), fields);
    } else if (method == "POST" && url.path() == QStringLiteral("/o/introspect")) {
        const QString token = QUrlQuery(QString::fromUtf8(body)).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        // Active means that token() has handed it out before; any other token is reported as
        // inactive, still with status 200.
        answer = json({{"active", m_issued_tokens.contains(token)}, {"client_id", "tamsel"}, {"token_type", "Bearer"}});
    } else if (method == "POST" && url.path() == QStringLiteral("/o/token")) {
        QHash<QString, QString> fields;
        for (const auto& [key, value] : QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded))
            fields.insert(key, value);
        answer = token(url.path(), fields);
    } else {
        answer = response(404, "Not Found", "{}");
    }
    socket->write(answer);
    // Closes only after the pending answer is written, matching the Connection: close header.
    socket->disconnectFromHost();
}

QByteArray FakeAuthorizationServer::authorize(const QUrl& url)
{
    const QUrlQuery query(url);
    QUrl back(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    const QString challenge = query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
    if (!back.isValid() || back.host() != QStringLiteral("127.0.0.1") || challenge.isEmpty())
        return response(400, "Bad Request", "{\"error\":\"invalid_request\"}");
    QUrlQuery reply;
    if (!errorOnCallback.isEmpty()) {
        reply.addQueryItem(QStringLiteral("error"), errorOnCallback);
    } else {
        // Codes count up from code-1, and each keeps its own challenge, so several sign-ins can be
        // open at once.
        const QString code = QStringLiteral("code-%1").arg(++m_issued);
        m_challenges.insert(code, challenge);
        reply.addQueryItem(QStringLiteral("code"), code);
    }
    // Returned unchanged for errors too, so the client can match the callback to its request.
    reply.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    // Replaces any query that the redirect address already had.
    back.setQuery(reply);
    return response(302, "Found", {}, "text/plain", "Location: " + back.toEncoded() + "\r\n");
}

QByteArray FakeAuthorizationServer::token(const QString& path, const QHash<QString, QString>& fields)
{
    const bool direct = path.startsWith(QStringLiteral("/o/"));
    // Broker requests are not asked for a grant_type: a refresh_token field alone makes them a
    // refresh, anything else counts as a code exchange.
    const QString grant = direct ? fields.value(QStringLiteral("grant_type"))
                                 : (fields.contains(QStringLiteral("refresh_token")) ? QStringLiteral("refresh_token")
                                                                                      : QStringLiteral("authorization_code"));
    // Recorded before the checks, so refused exchanges are listed as well.
    m_exchanges.append({path, grant, fields});
    const auto refused = [] { return json({{"error", "invalid_grant"}}, 400); };
    if (grant == QStringLiteral("authorization_code")) {
        const QString code = fields.value(QStringLiteral("code"));
        // Single use, and only with the verifier of its challenge.
        const QString challenge = m_challenges.take(code);
        // The code is already gone here, so after a wrong verifier even a second try with the
        // right one is refused. An unknown code shows up as an empty challenge.
        if (challenge.isEmpty() || s256(fields.value(QStringLiteral("code_verifier"))) != challenge)
            return refused();
        if (direct && fields.value(QStringLiteral("client_id")).isEmpty())
            return json({{"error", "invalid_client"}}, 400);
    } else if (grant != QStringLiteral("refresh_token") || fields.value(QStringLiteral("refresh_token")) != refreshToken) {
        return refused();
    }
    m_issued_tokens.insert(accessToken);
    QJsonObject answer{{"access_token", accessToken}, {"token_type", "Bearer"}, {"expires_in", expiresIn}};
    // An empty refreshToken leaves the field out, as a server that grants no refresh does.
    if (!refreshToken.isEmpty())
        answer.insert(QStringLiteral("refresh_token"), refreshToken);
    return json(answer);
}

// Loads the page without following its redirect and returns the target, an empty URL if there is
// none. The arguments are taken by value because the coroutine may outlive the caller's
// temporaries.
QCoro::Task<QUrl> followAuthorization(QUrl page, QList<QSslCertificate> authority)
{
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(page);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(authority);
    request.setSslConfiguration(config);
    // Declared after network and so destroyed before it; otherwise the manager would delete its
    // reply first and the pointer would delete it again.
    std::unique_ptr<QNetworkReply> reply(co_await network.get(request));
    co_return QUrl::fromEncoded(reply->rawHeader("Location"));
}

// Calls the redirect target as the browser would. A non-empty host replaces the Host header, which
// lets a test send one that does not fit the address.
QCoro::Task<LoopbackAnswer> callLoopback(QUrl target, QByteArray host)
{
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(target);
    if (!host.isEmpty())
        request.setRawHeader("Host", host);
    std::unique_ptr<QNetworkReply> reply(co_await network.get(request));
    // The status is 0 when no HTTP answer came.
    co_return LoopbackAnswer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}
