#include "LoopbackServers.h"
#include "TestFetchNetwork.h"
#include "web/FastWebLookup.h"
#include "WebTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString fakeAddress = QStringLiteral("127.0.0.2");

class RealServers : public ::testing::Test {
protected:
    TestFetchNetwork network;
    FastWebLookup lookup{FastWebLookup::Endpoints::standard(), nullptr, &network};

    void SetUp() override
    {
        qunsetenv("https_proxy");
        qunsetenv("HTTPS_PROXY");
        network.names.insert(QStringLiteral("site.test."), {fakeAddress});
        network.admitted.insert(fakeAddress);
    }
};

TEST_F(RealServers, PlainPagesFromPythonsHttpServer)
{
    QTemporaryDir site;
    QFile page(site.filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The digest leaves out the script and style text, folds the run of blanks and the line break
    // to single spaces, and joins heading and paragraph with a space.
    page.write("<!doctype html><html><head><title>示例页面</title><script>var x = 1;</script></head>"
               "<body><h1>欢迎</h1><p>这是   一段\n正文。</p><style>p{}</style></body></html>");
    page.close();
    QFile data(site.filePath(QStringLiteral("data.json")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("{\"city\": \"深圳\", \"values\": [1, 2, 3]}");
    data.close();

    const quint16 port = loopback::freePort(fakeAddress);
    loopback::Child server;
    server.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
                                             QStringLiteral("--bind"), fakeAddress, QStringLiteral("--directory"), site.path()});
    ASSERT_TRUE(loopback::waitUntil([&] { return loopback::accepts(fakeAddress, port); })) << server.output().toStdString();

    const QString base = QStringLiteral("http://site.test:%1").arg(port);
    // HTML is reduced to its text, while the JSON below comes back unchanged, spaces included.
    EXPECT_EQ(async::runBlocking(lookup.fetch(base + QStringLiteral("/"))), QStringLiteral("示例页面\n欢迎 这是 一段 正文。"));
    EXPECT_EQ(async::runBlocking(lookup.fetch(base + QStringLiteral("/data.json"))),
              QStringLiteral("{\"city\": \"深圳\", \"values\": [1, 2, 3]}"));
    EXPECT_EQ(failureOf(lookup.fetch(base + QStringLiteral("/missing"))), QStringLiteral("网页未返回成功结果（HTTP 404）。"));
}

TEST_F(RealServers, TlsToThePinnedAddressNamesTheHost)
{
    const loopback::TestAuthority authority;
    ASSERT_TRUE(authority.made);
    const QString portFile = authority.file("port");
    loopback::Child server;
    server.start(QStringLiteral("python3"), {QStringLiteral(TAMSEL_TEST_DATA "/tls_server.py"), fakeAddress,
                                             authority.file("site.pem"), authority.file("site.key"), portFile});
    // The server chooses its own port, so the file that reports it also serves as the sign that it
    // is up.
    ASSERT_TRUE(loopback::waitUntil([&] { return QFile::exists(portFile); })) << server.output().toStdString();
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int port = file.readAll().toInt();

    const QString address = QStringLiteral("https://site.test:%1/secure?x=1").arg(port);
    // Without the test CA the certificate is not trusted.
    EXPECT_FALSE(failureOf(lookup.fetch(address)).isEmpty());

    // The same lookup now succeeds, so the authorities are taken from network at the time of the
    // fetch and not when the lookup was built.
    network.authorities = authority.certificates();
    const QJsonObject echoed = QJsonDocument::fromJson(async::runBlocking(lookup.fetch(address)).toUtf8()).object();
    EXPECT_EQ(echoed.value(u"host").toString(), QStringLiteral("site.test:%1").arg(port));
    EXPECT_EQ(echoed.value(u"sni").toString(), QStringLiteral("site.test"));
    EXPECT_EQ(echoed.value(u"path").toString(), QStringLiteral("/secure?x=1"));

    // Another name pinned to the same server fails the certificate check.
    network.names.insert(QStringLiteral("other.test."), {fakeAddress});
    // The test CA is still trusted here, so trust in the issuer alone is not enough. The text is
    // not compared because it is the TLS library's own.
    EXPECT_FALSE(failureOf(lookup.fetch(QStringLiteral("https://other.test:%1/").arg(port))).isEmpty());
}

}  // namespace
