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
#include "support/PrivateAuthority.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <semaphore>

namespace {

// The files at parts, one after the other, in a new file at path.
bool bundleOf(const QString& path, const QStringList& parts)
{
    QFile bundle(path);
    if (!bundle.open(QIODevice::WriteOnly))
        return false;
    for (const QString& part : parts) {
        QFile file(part);
        if (!file.open(QIODevice::ReadOnly) || bundle.write(file.readAll()) < 0)
            return false;
    }
    return true;
}

// A private authority, a server certificate for 127.0.0.1 it signed, a
// hashed folder holding the authority and a folder holding only a link to
// it, all in folder; another authority with its server certificate
// (system-ca.pem, system-leaf.pem) in a hashed folder, "system", that the
// child sees as the system's store; and bundle.pem holding both authorities.
bool makeAuthority(const QString& folder)
{
    return makePrivateAuthority(folder) && makePrivateAuthority(folder, QStringLiteral("system-"))
           && QDir(folder).mkdir(QStringLiteral("certs"))
           && QFile::copy(folder + QStringLiteral("/ca.pem"), folder + QStringLiteral("/certs/company-ca.pem"))
           && hashPrivateFolder(folder + QStringLiteral("/certs")) && QDir(folder).mkdir(QStringLiteral("links"))
           && QFile::link(folder + QStringLiteral("/ca.pem"), folder + QStringLiteral("/links/company-ca.pem"))
           && QDir(folder).mkdir(QStringLiteral("system"))
           && QFile::copy(folder + QStringLiteral("/system-ca.pem"), folder + QStringLiteral("/system/system-ca.pem"))
           && hashPrivateFolder(folder + QStringLiteral("/system"))
           && bundleOf(folder + QStringLiteral("/bundle.pem"),
                       {folder + QStringLiteral("/system-ca.pem"), folder + QStringLiteral("/ca.pem")});
}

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
    trustedroots::install();
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(folder + QStringLiteral("/ca.pem"));
    ASSERT_EQ(authority.size(), 1);
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().contains(authority.first()), trusted);
    EXPECT_EQ(trustedroots::configuration().caCertificates().contains(authority.first()), trusted);
    // What the system's store holds is looked up there as needed, not named (and parsed) ahead.
    const QList<QSslCertificate> systemAuthority = QSslCertificate::fromPath(folder + QStringLiteral("/system-ca.pem"));
    ASSERT_EQ(systemAuthority.size(), 1);
    EXPECT_FALSE(QSslConfiguration::defaultConfiguration().caCertificates().contains(systemAuthority.first()));

    PrivateServer server(folder);
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(statusOf(server.url(), true), trusted ? 200 : -1) << "the streamed request";
    EXPECT_EQ(statusOf(server.url(), false), trusted ? 200 : -1) << "the network manager's request";
    EXPECT_EQ(socketEncrypts(server.port()), trusted) << "a TLS socket";
    // The system's authorities stay trusted, looked up in the system's store.
    PrivateServer system(folder, QStringLiteral("system-"));
    ASSERT_TRUE(system.listening());
    EXPECT_EQ(statusOf(system.url(), true), 200) << "the streamed request to a server of the system's authority";
    EXPECT_EQ(statusOf(system.url(), false), 200) << "the network manager's request to it";
    EXPECT_TRUE(socketEncrypts(system.port())) << "a TLS socket to it";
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
        child.environment().insert(QString::fromUtf8(row.variable), QString::fromUtf8(row.value).replace(QStringLiteral("%1"), folder.path()));
    const ChildTestRun::Outcome outcome = child.withSystemAuthorities(folder.filePath(QStringLiteral("system")), 120000);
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

// A read that ended while the main thread was busy (building or painting the
// window) is installed as soon as a connection asks for it, not once its
// queued installation comes up after whatever the paint queued.
TEST(EndedTrustedRoots, AReadThatEndedIsInstalledWhenARequestAsks)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const QString childFolder = qEnvironmentVariable("TAMSEL_TRUST_CHILD");
    if (!childFolder.isEmpty()) {
        const QList<QSslCertificate> authority = QSslCertificate::fromPath(childFolder + QStringLiteral("/ca.pem"));
        ASSERT_EQ(authority.size(), 1);
        PrivateServer server(childFolder);
        ASSERT_TRUE(server.listening());
        const auto installed = [&] {
            return QSslConfiguration::defaultConfiguration().caCertificates().contains(authority.first());
        };
        // As the program starts: the read from the process's start, its installation queued.
        trustedroots::readAhead();
        trustedroots::load();
        // No event is handled meanwhile, as while the window is built.
        for (int waited = 0; trustedroots::reading() && waited < 60000; waited += 5)
            QThread::msleep(5);
        ASSERT_FALSE(trustedroots::reading());
        ASSERT_FALSE(installed());
        bool ready = false;
        async::launch([](bool* ready) -> QCoro::Task<> {
            co_await trustedroots::ready();
            *ready = true;
        }(&ready));
        EXPECT_TRUE(ready) << "the request goes on before the event loop's next turn";
        EXPECT_TRUE(installed());
        EXPECT_EQ(statusOf(server.url(), false), 200);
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
                      TrustRow{"cert_file_missing", "SSL_CERT_FILE", "%1/absent.pem", false},
                      TrustRow{"cert_file_bundle_with_the_systems", "SSL_CERT_FILE", "%1/bundle.pem", true},
                      TrustRow{"cert_dir_the_systems_own", "SSL_CERT_DIR", "/etc/ssl/certs", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
