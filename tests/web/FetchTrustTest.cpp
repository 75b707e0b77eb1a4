/*
 * Checks which authorities the TLS configuration of FetchNetwork accepts, using real handshakes
 * with local servers. The one test runs in two roles. The parent makes two authorities and starts
 * a child run, with one authority in SSL_CERT_FILE and the other as the system's store. The child,
 * told by an environment variable where the files are, does the checks, and the parent judges its
 * exit code and output.
 */
#include "web/FetchNetwork.h"

#include "support/ChildTestRun.h"
#include "support/EventPump.h"
#include "support/PrivateAuthority.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Whether a TLS socket with configuration finishes its handshake with 127.0.0.1:port.
bool encrypts(const QSslConfiguration& configuration, quint16 port)
{
    QSslSocket socket;
    socket.setSslConfiguration(configuration);
    bool encrypted = false;
    bool failed = false;
    QObject::connect(&socket, &QSslSocket::encrypted, [&] { encrypted = true; });
    QObject::connect(&socket, &QSslSocket::errorOccurred, [&] { failed = true; });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // Either signal ends the wait. A handshake that gives neither within 20 seconds counts as not
    // encrypted.
    pumpUntil([&] { return encrypted || failed; }, 20000);
    return encrypted;
}

// The web pages the app fetches itself trust the authority SSL_CERT_FILE
// names, beside the system's, as the model and network requests do. The
// child sees a store of the test's own as the system's.
TEST(FetchTrust, TheEnvironmentsAuthorityJoinsTheSystems)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const QString childFolder = qEnvironmentVariable("TAMSEL_FETCH_TRUST_CHILD");
    // A set variable marks the child's role, and its value is the folder the parent filled.
    if (!childFolder.isEmpty()) {
        const QList<QSslCertificate> authority = QSslCertificate::fromPath(childFolder + QStringLiteral("/ca.pem"));
        ASSERT_EQ(authority.size(), 1);
        const QByteArray saved = qgetenv("SSL_CERT_FILE");
        // With the variable gone, the authority must be absent. Otherwise finding it further down
        // would not show that SSL_CERT_FILE brought it in.
        qunsetenv("SSL_CERT_FILE");
        EXPECT_FALSE(FetchNetwork::system().tls().caCertificates().contains(authority.first()));
        qputenv("SSL_CERT_FILE", saved);
        const QSslConfiguration tls = FetchNetwork::system().tls();
        EXPECT_TRUE(tls.caCertificates().contains(authority.first()));
        EXPECT_EQ(tls.peerVerifyMode(), QSslSocket::VerifyPeer);
        PrivateServer named(childFolder);
        PrivateServer system(childFolder, QStringLiteral("system-"));
        ASSERT_TRUE(named.listening() && system.listening());
        EXPECT_TRUE(encrypts(tls, named.port())) << "a server of the environment's authority";
        EXPECT_TRUE(encrypts(tls, system.port())) << "the system's authorities stay trusted";
        // Without this return the child would go on to make authorities and start a child of its
        // own.
        return;
    }
    QTemporaryDir folder;
    // The steps run in order and stop at the first failure, which skips the test instead of
    // failing it. Only the second authority's certificate goes into the system folder.
    if (!makePrivateAuthority(folder.path()) || !makePrivateAuthority(folder.path(), QStringLiteral("system-"))
        || !QDir(folder.path()).mkdir(QStringLiteral("system"))
        || !QFile::copy(folder.filePath(QStringLiteral("system-ca.pem")), folder.filePath(QStringLiteral("system/ca.pem")))
        || !hashPrivateFolder(folder.filePath(QStringLiteral("system"))))
        GTEST_SKIP() << "openssl could not make the authorities";
    QTemporaryDir home;
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_FETCH_TRUST_CHILD"), folder.path());
    // An inherited SSL_CERT_DIR could bring in further authorities.
    child.environment().remove(QStringLiteral("SSL_CERT_DIR"));
    child.environment().insert(QStringLiteral("SSL_CERT_FILE"), folder.filePath(QStringLiteral("ca.pem")));
    const ChildTestRun::Outcome outcome = child.withSystemAuthorities(folder.filePath(QStringLiteral("system")), 120000);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    // Exit code 0 is not enough: a run that matched no test, or skipped this one, also ends with 0
    // but reports 0 tests passed.
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

}  // namespace
