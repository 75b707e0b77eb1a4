#include "LoopbackServers.h"
#include "TestFetchNetwork.h"
#include "base/Clock.h"
#include "provider/NetworkError.h"
#include "support/RawHttpServer.h"
#include "web/FastWebLookup.h"
#include "WebTestSupport.h"

#include <QTimer>

namespace {

const QString fakeAddress = QStringLiteral("127.0.0.2");
const QString proxySource = QStringLiteral("127.0.0.3");  // tinyproxy's outgoing address

// A real tinyproxy on 127.0.0.1 as the desktop's https proxy, its outgoing
// connections bound to 127.0.0.3 so the page server tells them apart.
class ProxyFallback : public ::testing::Test {
protected:
    RawHttpServer server{QHostAddress(fakeAddress)};
    TestFetchNetwork network;
    FastWebLookup lookup{FastWebLookup::Endpoints::standard(), nullptr, &network};
    // Declared before proxy so that it is destroyed after it: the directory holds the
    // configuration and log of the running process.
    QTemporaryDir folder;
    loopback::Child proxy;
    quint16 proxyPort = 0;

    void SetUp() override
    {
        network.names.insert(QStringLiteral("site.test."), {fakeAddress});
        network.admitted.insert(fakeAddress);
        proxyPort = loopback::freePort(QStringLiteral("127.0.0.1"));
        QFile config(folder.filePath(QStringLiteral("tinyproxy.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The two-argument arg fills %2 and %3 in one pass, so a percent sign in the log path is
        // not taken for a placeholder.
        config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nBind %2\nTimeout 10\nMaxClients 8\nLogLevel Info\nLogFile \"%3\"\n")
                         .arg(proxyPort)
                         .arg(proxySource, log())
                         .toUtf8());
        // Closing writes out the buffered text, which must be on disk before tinyproxy reads it.
        config.close();
        proxy.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
        // The process needs time to open its port. Without this wait the first proxied request
        // could be refused and look like a proxy failure.
        ASSERT_TRUE(loopback::waitUntil([&] { return loopback::accepts(QStringLiteral("127.0.0.1"), proxyPort); }))
            << proxy.output().toStdString();
        qunsetenv("HTTPS_PROXY");
        qputenv("https_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxyPort).toUtf8());
    }
    // The environment belongs to the whole process, so a later test would otherwise be sent to a
    // proxy that has ended.
    void TearDown() override { qunsetenv("https_proxy"); }

    QString log() const { return folder.filePath(QStringLiteral("tinyproxy.log")); }
    QByteArray logText() const
    {
        QFile file(log());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    QString url(const QString& path) const { return QStringLiteral("http://site.test:%1%2").arg(server.port()).arg(path); }
    // Direct connections are reset; the proxy's get answer.
    void answerOnlyTheProxy(const QByteArray& answer)
    {
        // The silence mode decides what happens to a request for which the handler returns an
        // empty array, here the direct ones.
        server.setSilence(RawHttpServer::Silence::reset);
        server.setHandler([answer](const RawRequest& request) {
            return request.peer.toString() == proxySource ? answer : QByteArray();
        });
    }
};

TEST_F(ProxyFallback, ADroppedDirectConnectionIsFetchedThroughTheProxyToThePinnedAddress)
{
    answerOnlyTheProxy(RawHttpServer::response(200, "text/html", "<title>T</title><p>经由代理</p>"));
    EXPECT_EQ(async::runBlocking(lookup.fetch(url(QStringLiteral("/page?a=1")))), QStringLiteral("T\n经由代理"));
    // Request 0 is the direct attempt that was reset, request 1 the one from the proxy.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].target, QByteArray("/page?a=1"));
    EXPECT_EQ(server.requests()[1].header("host"), QStringLiteral("site.test:%1").arg(server.port()).toUtf8());
    const QByteArray text = logText();
    // The proxy is given the address already resolved and checked, not the name, so it cannot
    // resolve site.test to something else. The Host header above still carries the name.
    EXPECT_TRUE(text.contains("CONNECT " + fakeAddress.toUtf8() + ':' + QByteArray::number(server.port()))) << text.constData();
    EXPECT_FALSE(text.contains("site.test")) << text.constData();
}

TEST_F(ProxyFallback, AForbiddenAnswerThroughTheProxyReadsAsOnTheDirectPath)
{
    answerOnlyTheProxy(RawHttpServer::response(403, "text/html", "blocked"));
    EXPECT_EQ(failureOf(lookup.fetch(url(QStringLiteral("/")))),
              QStringLiteral("目标网站开启了浏览器访问防护（HTTP 403），静态抓取被拒绝。请改用 web_search 检索该站点的最新动态，或在浏览器工具开启时用 chrome_navigate + chrome_read 查看真实网页。"));
}

TEST_F(ProxyFallback, ARefusedTunnelIsAProxyFailure)
{
    // Nothing listens on this port, so the direct connection is refused and the proxy cannot open
    // its tunnel either. The answer is then the proxy's error.
    const quint16 closed = loopback::freePort(fakeAddress);
    EXPECT_EQ(failureOf(lookup.fetch(QStringLiteral("http://site.test:%1/").arg(closed))), QStringLiteral("代理连接网页失败。"));
}

TEST_F(ProxyFallback, AnOversizedAnswerThroughTheProxyIsRefused)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
    // Head and body add up to 1,500,001 bytes, one over the limit that also holds on the direct
    // path.
    answerOnlyTheProxy(head + QByteArray(1'500'001 - head.size(), 'a'));
    EXPECT_EQ(failureOf(lookup.fetch(url(QStringLiteral("/")))), QStringLiteral("网页内容过大。"));
}

// Six seconds pass on clock once the server has a request.
void passSixSecondsAfterTheRequest(const RawHttpServer& server, ManualClock& clock, QTimer& poll)
{
    const RawHttpServer* s = &server;
    ManualClock* c = &clock;
    QTimer* p = &poll;
    // The clock must not move before the request has arrived, hence the polling. Stopping the
    // timer first keeps a later tick from advancing the clock again. The time then passes in two
    // steps, 5999 ms and, after 50 real milliseconds, 1 ms more. The server and clock must outlive
    // both timers, since the lambdas hold plain pointers.
    QObject::connect(p, &QTimer::timeout, [s, c, p] {
        if (!s->requests().isEmpty()) {
            p->stop();
            c->advance(5999);
            QTimer::singleShot(50, [c] { c->advance(1); });
        }
    });
    p->start(20);
}

TEST_F(ProxyFallback, ASilentServerIsAbandonedAfterSixSecondsForTheProxy)
{
    ManualClock clock;
    server.setSilence(RawHttpServer::Silence::hang);
    server.setHandler([](const RawRequest& request) {
        return request.peer.toString() == proxySource ? RawHttpServer::response(200, "text/plain", "late but here") : QByteArray();
    });
    QTimer poll;
    passSixSecondsAfterTheRequest(server, clock, poll);
    EXPECT_EQ(async::runBlocking(lookup.fetch(url(QStringLiteral("/")))), QStringLiteral("late but here"));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ProxyFallback, WithoutAProxyTheDirectTimeOutIsTheAnswer)
{
    // Takes away the proxy that SetUp announced, so one request is made and its time-out is
    // reported.
    qunsetenv("https_proxy");
    ManualClock clock;
    server.setSilence(RawHttpServer::Silence::hang);
    QTimer poll;
    passSixSecondsAfterTheRequest(server, clock, poll);
    EXPECT_EQ(failureOf(lookup.fetch(url(QStringLiteral("/")))), NetworkError(NetworkError::timedOut).message());
    EXPECT_EQ(server.requests().size(), 1);
}

}  // namespace

namespace {

// The search retry: https services that answer the direct pair with 503 give
// their results through the loopback proxy.
TEST_F(ProxyFallback, SearchIsAskedAgainThroughTheProxy)
{
    const loopback::TestAuthority authority;
    ASSERT_TRUE(authority.made);
    const QString portFile = authority.file("port");
    loopback::Child service;
    // The service gets the proxy's source address as its last argument and writes its port to
    // portFile once it runs.
    service.start(QStringLiteral("python3"), {QStringLiteral(TAMSEL_TEST_DATA "/search_server.py"), fakeAddress,
                                              authority.file("site.pem"), authority.file("site.key"), portFile, proxySource});
    ASSERT_TRUE(loopback::waitUntil([&] { return QFile::exists(portFile); })) << service.output().toStdString();
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QUrl base(QStringLiteral("https://%1:%2").arg(fakeAddress).arg(file.readAll().toInt()));

    // The default TLS configuration is shared by the whole process. No ASSERT stands between
    // setting and restoring it, and the catch keeps a failed search from skipping the restore.
    const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusted = previous;
    trusted.addCaCertificates(authority.certificates());
    QSslConfiguration::setDefaultConfiguration(trusted);
    const FastWebLookup search({base, base, base, base});
    QString result;
    QString error;
    try {
        result = async::runBlocking(search.search(QStringLiteral("q")));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    QSslConfiguration::setDefaultConfiguration(previous);
    EXPECT_EQ(result, QStringLiteral("Through the proxy\nhttps://example.com/proxied")) << error.toStdString();

    QFile requests(portFile + QStringLiteral(".log"));
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = requests.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("127.0.0.1 /search?")) << lines[0].constData();
    EXPECT_TRUE(lines[1].startsWith("127.0.0.1 /html/?")) << lines[1].constData();
    EXPECT_TRUE(lines[2].startsWith(proxySource.toUtf8() + " /search?")) << lines[2].constData();
}

}  // namespace
