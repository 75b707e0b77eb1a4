#include "web/FetchNetwork.h"

#include <QProcess>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The web pages the app fetches itself trust the authority SSL_CERT_FILE
// names, beside the system's, as the model and network requests do.
TEST(FetchTrust, TheEnvironmentsAuthorityJoinsTheSystems)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    QTemporaryDir folder;
    QProcess openssl;
    openssl.setWorkingDirectory(folder.path());
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                                              "ca.pem", "-days", "1", "-subj", "/CN=Tamsel Gateway Authority"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl could not make the authority";
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(folder.filePath(QStringLiteral("ca.pem")));
    ASSERT_EQ(authority.size(), 1);
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    EXPECT_FALSE(FetchNetwork::system().tls().caCertificates().contains(authority.first()));

    const QByteArray saved = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", folder.filePath(QStringLiteral("ca.pem")).toUtf8());
    const QSslConfiguration tls = FetchNetwork::system().tls();
    if (saved.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", saved);
    EXPECT_TRUE(tls.caCertificates().contains(authority.first()));
    const QSet<QSslCertificate> trusted(tls.caCertificates().cbegin(), tls.caCertificates().cend());
    for (const QSslCertificate& root : system)
        ASSERT_TRUE(trusted.contains(root)) << "the system's authorities stay trusted";
    EXPECT_EQ(tls.peerVerifyMode(), QSslSocket::VerifyPeer);
}

}  // namespace
