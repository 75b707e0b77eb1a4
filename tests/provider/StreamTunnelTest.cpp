#include "base/Errors.h"
#include "provider/HttpTransfer.h"
#include "provider/NetworkError.h"
#include "provider/StreamConnection.h"
#include "support/EventPump.h"
#include "support/ScriptedHttpServer.h"
#include "support/SelfSignedCertificate.h"
#include "support/TinyProxy.h"
#include "TransferOutcome.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace transferoutcome;

// A certificate for the name the proxy knows, trusted by the process's default TLS settings while it lives.
struct TrustedCertificate {
    testsupport::SelfSignedCertificate self{QStringLiteral("tunnel test"), QStringLiteral("DNS:") + TinyProxy::host()};
    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    bool made = false;

    TrustedCertificate()
    {
        made = self.made;
        if (!made)
            return;
        server.setLocalCertificate(self.certificate);
        server.setPrivateKey(self.key);
        QSslConfiguration trusting = previous;
        trusting.addCaCertificates({self.certificate});
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(previous); }
};

struct TunnelRow {
    const char* name;
    QByteArray proxyLogin;  // "user password" the proxy asks for; empty: none
    QByteArray givenLogin;  // "user:password" in the environment's proxy address
    bool proxyDown;         // nothing listens where the proxy should be
    int requests;           // streams in turn
    Outcome expected;       // of each stream, and of the network manager's own reply
    int serverConnections;  // the streams opened to the server
    bool ownReader;         // the streams went over the own reader
    friend void PrintTo(const TunnelRow& row, std::ostream* out) { *out << row.name; }
};

class StreamTunnel : public testing::TestWithParam<TunnelRow> {};

// Secure streams through the environment's HTTP proxy, a real tinyproxy.
TEST_P(StreamTunnel, ReadsThroughTheProxyAsTheNetworkManagerDoes)
{
    const TunnelRow& row = GetParam();
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const TrustedCertificate certificate;
    if (!certificate.made)
        GTEST_SKIP() << "openssl could not make a certificate";
    const QList<QByteArray> login = row.proxyLogin.split(' ');
    TinyProxy proxy(login.value(0), login.value(1));
    if (!proxy.running())
        GTEST_SKIP() << "tinyproxy did not start";
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 10\r\n\r\ndata: ok\n\n";
    const ScriptedHttpServer::Connection connection(4, {{{answer}}, ScriptedHttpServer::After::keep, {}});
    ScriptedHttpServer server(QList<ScriptedHttpServer::Connection>(4, connection), certificate.server);
    QByteArray address = proxy.url(row.givenLogin.split(':').value(0), row.givenLogin.split(':').value(1));
    if (row.proxyDown) {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        address = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
    }
    const EnvironmentWhileAlive http("http_proxy", address);
    const EnvironmentWhileAlive https("https_proxy", address);
    const EnvironmentWhileAlive noProxy("no_proxy", std::nullopt);
    const EnvironmentWhileAlive noProxyUpper("NO_PROXY", std::nullopt);
    const QString url = QStringLiteral("https://%1:%2/v1/x").arg(TinyProxy::host()).arg(server.port());
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", "text/event-stream");
    EXPECT_TRUE(StreamConnection::handles(request, "POST"));

    for (int i = 0; i < row.requests; ++i)
        EXPECT_EQ(run(url, true), row.expected) << "stream " << i;
    EXPECT_EQ(server.accepted(), row.serverConnections);
    if (row.serverConnections > 0) {
        // The own reader writes its keep-alive in lower case, the network manager not.
        EXPECT_EQ(server.requests().value(0).head.contains("\r\nConnection: keep-alive"), row.ownReader);
    }
    EXPECT_EQ(run(url, false), row.expected) << "the network manager's own reply";
}

const QList<TunnelRow>& tunnelRows()
{
    static const Outcome streamed{200, "data: ok\n\n", std::nullopt};
    static const QList<TunnelRow> rows{
        {"Tunnelled", {}, {}, false, 1, streamed, 1, true},
        {"TunnelKeptForTheNextStream", {}, {}, false, 3, streamed, 1, true},
        {"ProxyLoginGiven", "reader s3cret", "reader:s3cret", false, 2, streamed, 1, true},
        {"ProxyLoginRefusedFallsBack", "reader s3cret", "reader:wrong", false, 1,
         {-1, {}, NetworkError::unknown}, 0, false},
        {"ProxyDown", {}, {}, true, 1, {-1, {}, NetworkError::unknown}, 0, false},
        {"ProxyLoginMissingFallsBack", "reader s3cret", {}, false, 1, {-1, {}, NetworkError::unknown}, 0, false},
    };
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, StreamTunnel, testing::ValuesIn(tunnelRows()),
                         [](const testing::TestParamInfo<TunnelRow>& info) { return std::string(info.param.name); });

}  // namespace
