/*
 * Gives each route its printed name, makes a short-lived server certificate with the openssl tool,
 * and swaps the proxy variables for a while. Making the certificate also changes process-wide
 * state: Qt's default TLS settings gain it as a CA. ProxyEnvironment writes the environment on
 * construction and restores it on destruction, so code meant to see the proxy must read the
 * variables in between.
 */
#include "StreamRoute.h"

#include "support/TinyProxy.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

const char* routeName(Route route)
{
    switch (route) {
    case Route::plain: return "HTTP";
    case Route::secure: return "HTTPS";
    case Route::proxiedSecure: return "HTTPS through an HTTP proxy";
    }
    return "?";
}

std::optional<QSslConfiguration> benchServerTls()
{
    // Runs once per process and keeps the outcome, failure included: after a nullopt, later calls
    // do not try openssl again.
    static const std::optional<QSslConfiguration> made = [] () -> std::optional<QSslConfiguration> {
        QTemporaryDir folder;
        QProcess openssl;
        openssl.setWorkingDirectory(folder.path());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "1",
                       "-subj", "/CN=tamsel bench", "-addext", QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:%1").arg(TinyProxy::host())});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return std::nullopt;
        const QList<QSslCertificate> certificate = QSslCertificate::fromPath(folder.filePath(QStringLiteral("cert.pem")));
        QFile key(folder.filePath(QStringLiteral("key.pem")));
        if (certificate.isEmpty() || !key.open(QIODevice::ReadOnly))
            return std::nullopt;
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificates(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(certificate.first());
        // The key has to be read before the lambda returns, because folder then deletes its files.
        server.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        return server;
    }();
    return made;
}

ProxyEnvironment::ProxyEnvironment(const QByteArray& proxy)
{
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "NO_PROXY"}) {
        // An empty optional records that the variable was not set, so the destructor unsets it
        // instead of leaving it empty.
        m_previous.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        // no_proxy fails the second test and NO_PROXY, in capitals, the first, so both are unset.
        if (QByteArrayView(name).endsWith("proxy") && !QByteArrayView(name).startsWith("no"))
            qputenv(name, proxy);
        else
            qunsetenv(name);
    }
}

ProxyEnvironment::~ProxyEnvironment()
{
    for (const auto& [name, value] : m_previous) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}
