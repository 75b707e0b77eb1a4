// A private certificate authority named by SSL_CERT_FILE or SSL_CERT_DIR is
// trusted, beside the system's, by every kind of TLS connection the app makes:
// the streamed model requests (the own reader), the network manager's
// requests and plain TLS sockets. Each row runs in a child process, as the
// roots are installed once at start for the whole process.
#include "base/Async.h"
#include "base/CancellationToken.h"
#include "base/Errors.h"
#include "platform/TrustedRoots.h"
#include "provider/HttpTransfer.h"
#include "provider/ModelSession.h"
#include "support/ChildTestRun.h"
#include "support/EventPump.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <semaphore>

namespace {

bool openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A private authority, a server certificate for 127.0.0.1 it signed, a
// hashed folder holding the authority and a folder holding only a link to
// it, all in folder.
bool makeAuthority(const QString& folder)
{
    QFile extensions(folder + QStringLiteral("/leaf.cnf"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    return openssl(folder, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
                            "1", "-subj", "/CN=Tamsel Private Authority", "-addext", "basicConstraints=critical,CA:TRUE",
                            "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
        && openssl(folder, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr", "-subj",
                            "/CN=127.0.0.1"})
        && openssl(folder, {"x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                            "-out", "leaf.pem", "-days", "1", "-extfile", "leaf.cnf"})
        && QDir(folder).mkdir(QStringLiteral("certs"))
        && QFile::copy(folder + QStringLiteral("/ca.pem"), folder + QStringLiteral("/certs/company-ca.pem"))
        && openssl(folder, {"rehash", "certs"})
        && QDir(folder).mkdir(QStringLiteral("links"))
        && QFile::link(folder + QStringLiteral("/ca.pem"), folder + QStringLiteral("/links/company-ca.pem"));
}

// Answers every request on 127.0.0.1 with one event, over TLS with the leaf certificate.
class PrivateServer {
public:
    explicit PrivateServer(const QString& folder)
    {
        QFile key(folder + QStringLiteral("/leaf.key"));
        if (!key.open(QIODevice::ReadOnly))
            return;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(QSslCertificate::fromPath(folder + QStringLiteral("/leaf.pem")));
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        m_server.setSslConfiguration(tls);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection())) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QSslSocket::readyRead, socket, [socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    qsizetype length = 0;
                    for (const QByteArray& line : buffer->left(end).split('\n'))
                        if (line.trimmed().toLower().startsWith("content-length:"))
                            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length)
                        return;
                    buffer->clear();
                    const QByteArray body = "data: {}\n\n";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/v1/chat/completions").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }
    bool listening() const { return m_server.isListening(); }

private:
    QSslServer m_server;
};

// The status of one request through the app's model transport; -1 when it failed.
int statusOf(const QString& url, bool streamed)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", streamed ? "text/event-stream, application/json" : "application/json");
    int status = -1;
    bool done = false;
    async::launch([](QNetworkRequest request, int* status, bool* done) -> QCoro::Task<> {
        try {
            auto transfer = co_await HttpTransfer::open(ModelSession::standard(), request, "POST", "{}",
                                                        CancellationToken::none());
            while (co_await transfer->read()) {
            }
            *status = transfer->status();
        } catch (...) {
        }
        *done = true;
    }(request, &status, &done));
    EXPECT_TRUE(pumpUntil([&] { return done; }, 20000));
    return status;
}

// Whether a plain TLS socket with the default settings finishes its handshake.
bool socketEncrypts(quint16 port)
{
    QSslSocket socket;
    bool encrypted = false;
    bool failed = false;
    QObject::connect(&socket, &QSslSocket::encrypted, [&] { encrypted = true; });
    QObject::connect(&socket, &QSslSocket::errorOccurred, [&] { failed = true; });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    pumpUntil([&] { return encrypted || failed; }, 20000);
    return encrypted;
}

struct TrustRow {
    const char* name;
    const char* variable;  // empty: neither is set
    const char* value;     // relative to the folder, %1 the folder itself
    bool trusted;
};

void PrintTo(const TrustRow& row, std::ostream* out)
{
    *out << row.name;
}

class TrustedRoots : public ::testing::TestWithParam<TrustRow> {};

void connectAsTheApp(const QString& folder, bool trusted)
{
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    trustedroots::install();
    const QList<QSslCertificate> roots = QSslConfiguration::defaultConfiguration().caCertificates();
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(folder + QStringLiteral("/ca.pem"));
    ASSERT_EQ(authority.size(), 1);
    EXPECT_EQ(roots.contains(authority.first()), trusted);
    const QSet<QSslCertificate> kept(roots.cbegin(), roots.cend());
    if (trusted)
        for (const QSslCertificate& root : system)
            ASSERT_TRUE(kept.contains(root)) << "the system's authorities stay trusted";
    EXPECT_EQ(trustedroots::all().contains(authority.first()), trusted);

    PrivateServer server(folder);
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(statusOf(server.url(), true), trusted ? 200 : -1) << "the streamed request";
    EXPECT_EQ(statusOf(server.url(), false), trusted ? 200 : -1) << "the network manager's request";
    EXPECT_EQ(socketEncrypts(server.port()), trusted) << "a TLS socket";
}

TEST_P(TrustedRoots, APrivateAuthorityIsTrustedOnlyWhenTheEnvironmentNamesIt)
{
    const TrustRow& row = GetParam();
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const QString childFolder = qEnvironmentVariable("TAMSEL_TRUST_CHILD");
    if (!childFolder.isEmpty()) {
        connectAsTheApp(childFolder, row.trusted);
        return;
    }
    QTemporaryDir folder;
    if (!makeAuthority(folder.path()))
        GTEST_SKIP() << "openssl could not make the authority";
    QTemporaryDir home;
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_TRUST_CHILD"), folder.path());
    child.environment().remove(QStringLiteral("SSL_CERT_FILE"));
    child.environment().remove(QStringLiteral("SSL_CERT_DIR"));
    if (*row.variable)
        child.environment().insert(QString::fromUtf8(row.variable), QString::fromUtf8(row.value).arg(folder.path()));
    const ChildTestRun::Outcome outcome = child.direct(120000);
    EXPECT_EQ(outcome.status, QProcess::NormalExit) << outcome.output.toStdString();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

// Runs the current test again in a child whose SSL_CERT_FILE names a private
// authority, the child given its folder in TAMSEL_TRUST_CHILD; passes when the child does.
void passesInAChild()
{
    QTemporaryDir folder;
    if (!makeAuthority(folder.path()))
        GTEST_SKIP() << "openssl could not make the authority";
    QTemporaryDir home;
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_TRUST_CHILD"), folder.path());
    child.environment().remove(QStringLiteral("SSL_CERT_DIR"));
    child.environment().insert(QStringLiteral("SSL_CERT_FILE"), folder.path() + QStringLiteral("/ca.pem"));
    const ChildTestRun::Outcome outcome = child.direct(120000);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

// The window's start leaves the stores for later: the first request, made
// while they are still read (or before their reading began), waits for them
// and is trusted; the default configuration holds them afterwards.
struct DeferredRow {
    const char* name;
    bool loadFirst;  // the start's load() ran before the request
    bool streamed;
};

void PrintTo(const DeferredRow& row, std::ostream* out)
{
    *out << row.name;
}

class DeferredTrustedRoots : public ::testing::TestWithParam<DeferredRow> {};

TEST_P(DeferredTrustedRoots, TheFirstRequestWaitsForTheStores)
{
    const DeferredRow& row = GetParam();
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const QString childFolder = qEnvironmentVariable("TAMSEL_TRUST_CHILD");
    if (!childFolder.isEmpty()) {
        const QList<QSslCertificate> authority = QSslCertificate::fromPath(childFolder + QStringLiteral("/ca.pem"));
        ASSERT_EQ(authority.size(), 1);
        PrivateServer server(childFolder);
        ASSERT_TRUE(server.listening());
        if (row.loadFirst)
            trustedroots::load();
        EXPECT_EQ(statusOf(server.url(), row.streamed), 200);
        EXPECT_TRUE(QSslConfiguration::defaultConfiguration().caCertificates().contains(authority.first()));
        EXPECT_EQ(socketEncrypts(server.port()), true) << "a TLS socket made afterwards";
        return;
    }
    passesInAChild();
}

// A turn cancelled while the stores are still read ends at once, with
// Cancelled; the read goes on, and the next request is trusted.
class CancelledTrustedRoots : public ::testing::TestWithParam<DeferredRow> {};

TEST_P(CancelledTrustedRoots, ACancelEndsTheWaitForASlowRead)
{
    const DeferredRow& row = GetParam();
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const QString childFolder = qEnvironmentVariable("TAMSEL_TRUST_CHILD");
    if (!childFolder.isEmpty()) {
        PrivateServer server(childFolder);
        ASSERT_TRUE(server.listening());
        // The read holds until the gate opens.
        static std::binary_semaphore gate(0);
        static std::atomic<bool> reading = false;
        trustedroots::setReaderForTesting([] {
            reading = true;
            gate.acquire();
            return QSslConfiguration::systemCaCertificates() + trustedroots::fromEnvironment();
        });
        if (row.loadFirst)
            trustedroots::load();

        QNetworkRequest request{QUrl(server.url())};
        request.setRawHeader("Accept", row.streamed ? "text/event-stream, application/json" : "application/json");
        CancellationToken token;
        bool done = false;
        bool cancelled = false;
        async::launch([](QNetworkRequest request, CancellationToken token, bool* done, bool* cancelled) -> QCoro::Task<> {
            try {
                co_await HttpTransfer::open(ModelSession::standard(), request, "POST", "{}", token);
            } catch (const Cancelled&) {
                *cancelled = true;
            } catch (...) {
            }
            *done = true;
        }(request, token, &done, &cancelled));
        EXPECT_TRUE(pumpUntil([] { return reading.load(); }, 10000));
        pumpUntil([] { return false; }, 50);
        EXPECT_FALSE(done) << "the request waits for the read";
        token.cancel();
        const bool ended = pumpUntil([&] { return done; }, 5000);
        EXPECT_TRUE(ended) << "the cancelled request ends while the stores are still read";
        EXPECT_TRUE(cancelled);
        gate.release();
        EXPECT_TRUE(pumpUntil([&] { return done; }, 20000));
        EXPECT_EQ(statusOf(server.url(), row.streamed), 200) << "a request after the read";
        return;
    }
    passesInAChild();
}

INSTANTIATE_TEST_SUITE_P(Start, CancelledTrustedRoots,
                         ::testing::Values(DeferredRow{"while_read_streamed", true, true},
                                           DeferredRow{"while_read_network_manager", true, false},
                                           DeferredRow{"read_begun_by_the_request", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Start, DeferredTrustedRoots,
                         ::testing::Values(DeferredRow{"while_read_streamed", true, true},
                                           DeferredRow{"while_read_network_manager", true, false},
                                           DeferredRow{"before_the_read_began", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Variables, TrustedRoots,
    ::testing::Values(TrustRow{"neither_variable", "", "", false},
                      TrustRow{"cert_file", "SSL_CERT_FILE", "%1/ca.pem", true},
                      TrustRow{"cert_dir_hashed_by_openssl_rehash", "SSL_CERT_DIR", "%1/certs", true},
                      TrustRow{"cert_dir_list_with_a_missing_folder", "SSL_CERT_DIR", "/nonexistent/certs:%1/certs", true},
                      TrustRow{"cert_dir_of_links_only", "SSL_CERT_DIR", "%1/links", true},
                      TrustRow{"cert_file_missing", "SSL_CERT_FILE", "%1/absent.pem", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
