#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// An authorization server over HTTPS on 127.0.0.1 for sign-in tests. Its
// certificate is signed by a CA made for this one instance with openssl and
// trusted, while the instance lives, by this process's default TLS settings
// only. It speaks:
// - the plugin broker contract under /broker: "authorize" answers 302 back to
//   the redirect_uri with code and state (or error), "token" takes JSON
//   {plugin, code, code_verifier, redirect_uri} or {plugin, refresh_token};
// - an RFC 6749 authorization server under /o: "authorize" (302 likewise) and
//   "token" with form-encoded authorization_code and refresh_token grants;
// - RFC 8414 metadata at /.well-known/oauth-authorization-server naming /o,
//   and RFC 7662 introspection at /o/introspect: active for tokens it issued.
// Codes are single use and bound to their PKCE challenge (S256).
class FakeAuthorizationServer : public QObject {

public:
    FakeAuthorizationServer();
    ~FakeAuthorizationServer() override;

    // False when openssl or the listener failed; the test then skips.
    bool ready() const { return m_ready; }
    QString origin() const;  // "https://127.0.0.1:<port>"
    QString brokerBase() const { return origin() + QStringLiteral("/broker"); }
    QString issuer() const { return origin() + QStringLiteral("/o"); }
    // The CA a client must trust (also for a browser of its own), and its PEM file.
    const QList<QSslCertificate>& authority() const { return m_authority; }
    QString authorityFile() const { return m_folder.filePath(QStringLiteral("ca.pem")); }

    // What the next token answers carry; errorOnCallback sends "error=<it>" back instead of a code.
    QString accessToken = QStringLiteral("fake-access");
    QString refreshToken = QStringLiteral("fake-refresh");
    int expiresIn = 3600;
    QString errorOnCallback;

    struct Exchange {
        QString path;
        QString grant;  // authorization_code or refresh_token
        QHash<QString, QString> fields;
    };
    const QList<Exchange>& exchanges() const { return m_exchanges; }

private:
    void serve(QSslSocket* socket, const QByteArray& request);
    QByteArray authorize(const QUrl& url);
    QByteArray token(const QString& path, const QHash<QString, QString>& fields);

    QTemporaryDir m_folder;
    QSslServer m_server;
    QList<QSslCertificate> m_authority;
    QSslConfiguration m_previousDefault;
    bool m_ready = false;
    int m_issued = 0;
    QHash<QString, QString> m_challenges;  // code -> S256 challenge
    QSet<QString> m_issued_tokens;
    QList<Exchange> m_exchanges;
};

// The user's browser over HTTPS: follows one authorization page to its 302
// and gives the redirect target; nothing is loaded from it.
QCoro::Task<QUrl> followAuthorization(QUrl page, QList<QSslCertificate> authority);
// One GET of the loopback listener, with another Host header when given; its status and body.
struct LoopbackAnswer {
    int status = 0;
    QByteArray body;
};
QCoro::Task<LoopbackAnswer> callLoopback(QUrl target, QByteArray host = {});
