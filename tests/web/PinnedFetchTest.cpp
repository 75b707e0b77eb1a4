#include "support/RawHttpServer.h"
#include "TestFetchNetwork.h"
#include "web/FastWebLookup.h"
#include "WebTestSupport.h"

namespace {

const QString fakeAddress = QStringLiteral("127.0.0.2");

// site.test pinned to a raw server on 127.0.0.2.
class PinnedFetch : public ::testing::Test {
protected:
    RawHttpServer server{QHostAddress(fakeAddress)};
    TestFetchNetwork network;
    // Holds a pointer to network, which must therefore be declared first: members are destroyed in
    // reverse order, so the lookup goes before what it points to.
    FastWebLookup lookup{FastWebLookup::Endpoints::standard(), nullptr, &network};

    void SetUp() override
    {
        qunsetenv("https_proxy");
        qunsetenv("HTTPS_PROXY");
        // The key has a trailing dot because the lookup asks for the name in that form.
        network.names.insert(QStringLiteral("site.test."), {fakeAddress});
        // The address is loopback and would be refused, so mapping the name to it is not enough.
        network.admitted.insert(fakeAddress);
    }
    QString url(const QString& path) const { return QStringLiteral("http://site.test:%1%2").arg(server.port()).arg(path); }
    QString fetch(const QString& path) { return async::runBlocking(lookup.fetch(url(path))); }
    QString failure(const QString& path) { return failureOf(lookup.fetch(url(path))); }
};

TEST_F(PinnedFetch, SendsTheHostNameToThePinnedAddress)
{
    server.route("/page", RawHttpServer::response(200, "text/html; charset=utf-8",
                                                  "<html><head><title>标题</title></head><body><p>你好，世界</p></body></html>"));
    // The digest is the title, a line break and the body text. The fragment #top is not sent,
    // while the query stays in the request target.
    EXPECT_EQ(fetch(QStringLiteral("/page?x=1#top")), QStringLiteral("标题\n你好，世界"));
    ASSERT_EQ(server.requests().size(), 1);
    const RawRequest& request = server.requests().first();
    EXPECT_EQ(request.target, QByteArray("/page?x=1"));
    EXPECT_EQ(request.header("host"), QStringLiteral("site.test:%1").arg(server.port()).toUtf8());
    EXPECT_EQ(request.header("user-agent"), QByteArray("Tamsel/1.0"));
    EXPECT_EQ(request.header("accept-encoding"), QByteArray("identity"));
    EXPECT_EQ(network.asked, QStringList{QStringLiteral("site.test.")});
}

TEST_F(PinnedFetch, RawResponses)
{
    struct Row {
        const char* name;
        QByteArray raw;
        QString expected;  // the digest or the error
    };
    const QByteArray plainHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    // The size limit counts head and body together. The head takes 45 bytes, so the body gets
    // 1,499,955 and the response is exactly 1,500,000; the extra byte in one_over_cap goes past
    // the limit.
    const QByteArray exactBody(1'500'000 - plainHead.size(), 'a');
    // In chunked, the sizes 4 and 5 join Wiki and pedia, and the extension ;x=y is ignored. The
    // size in overflowing_chunk does not fit in 64 bits and must not wrap to a small number.
    // length_mismatch announces 99 bytes but sends 12. exact_cap passes the size limit, and its
    // digest is then cut to 5000 characters.
    const Row rows[] = {
        {"json", RawHttpServer::response(200, "application/json", "[1,2]"), QStringLiteral("[1,2]")},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n4\r\nWiki\r\n5;x=y\r\npedia\r\n0\r\n\r\n",
         QStringLiteral("Wikipedia")},
        {"overflowing_chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\nab\r\n0\r\n\r\n",
         QStringLiteral("网页分块传输不完整。")},
        {"head_beyond_window", "HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(70'000, 'p') + "\r\n\r\n<p>x</p>", QStringLiteral("无效的网页响应。")},
        {"exact_cap", plainHead + exactBody, QString(5000, u'a')},
        {"one_over_cap", plainHead + exactBody + "a", QStringLiteral("网页内容过大。")},
        {"gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n\x1f\x8b", QStringLiteral("网页返回了不支持的传输编码。")},
        {"length_mismatch", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n<p>short</p>", QStringLiteral("网页传输不完整。")},
        {"forbidden", RawHttpServer::response(403, "text/html", "no"),
         QStringLiteral("目标网站开启了浏览器访问防护（HTTP 403），静态抓取被拒绝。请改用 web_search 检索该站点的最新动态，或在浏览器工具开启时用 chrome_navigate + chrome_read 查看真实网页。")},
        {"rate_limited", RawHttpServer::response(429, "text/html", "no"),
         QStringLiteral("目标网站开启了浏览器访问防护（HTTP 429），静态抓取被拒绝。请改用 web_search 检索该站点的最新动态，或在浏览器工具开启时用 chrome_navigate + chrome_read 查看真实网页。")},
        {"unavailable", RawHttpServer::response(503, "text/html", "no"),
         QStringLiteral("目标网站开启了浏览器访问防护（HTTP 503），静态抓取被拒绝。请改用 web_search 检索该站点的最新动态，或在浏览器工具开启时用 chrome_navigate + chrome_read 查看真实网页。")},
        {"pdf", RawHttpServer::response(200, "application/pdf", "%PDF-1.4"), QStringLiteral("该网址未返回文本网页。")},
        {"empty_location", "HTTP/1.1 302 Found\r\nLocation:  \r\nContent-Length: 0\r\n\r\n", QStringLiteral("网页重定向地址无效。")},
        {"redirect_to_loopback", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/\r\nContent-Length: 0\r\n\r\n",
         QStringLiteral("不能读取内网或本机地址。")},
        {"no_text", RawHttpServer::response(200, "text/html", "<html><body><script>1</script></body></html>"),
         QStringLiteral("网页没有可读取的正文。")},
    };
    for (const Row& row : rows) {
        server.route("/raw", row.raw);
        QString got;
        try {
            got = fetch(QStringLiteral("/raw"));
        } catch (const UserFacingError& error) {
            got = error.message();
        }
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

TEST_F(PinnedFetch, FollowsThreeRedirectsAndRefusesTheFourth)
{
    // An upper-case header name and blanks around the value must still read as /2.
    server.route("/1", "HTTP/1.1 302 Found\r\nLOCATION:    /2   \r\nContent-Length: 0\r\n\r\n");
    server.route("/2", "HTTP/1.1 301 Moved\r\nLocation: " + url(QStringLiteral("/3")).toUtf8() + "\r\nContent-Length: 0\r\n\r\n");
    server.route("/3", "HTTP/1.1 307 Temporary\r\nlocation: /4\r\nContent-Length: 0\r\n\r\n");
    server.route("/4", RawHttpServer::response(200, "text/plain", "arrived"));
    EXPECT_EQ(fetch(QStringLiteral("/1")), QStringLiteral("arrived"));
    EXPECT_EQ(network.asked.size(), 4);  // every hop resolves afresh

    // Replacing the route for /4 makes the same chain one redirect longer: /1, /2 and /3 use up
    // the three allowed, so the step from /4 to /5 is refused.
    server.route("/4", "HTTP/1.1 308 Permanent\r\nLocation: /5\r\nContent-Length: 0\r\n\r\n");
    server.route("/5", RawHttpServer::response(200, "text/plain", "never"));
    EXPECT_EQ(failure(QStringLiteral("/1")), QStringLiteral("网页重定向超过三次。"));
    // The list still holds the requests of the first fetch, so only the last entry tells whether
    // /5 was asked for.
    EXPECT_NE(server.requests().last().path(), QByteArray("/5"));
}

TEST_F(PinnedFetch, ChecksEveryResolvedAddress)
{
    // One bad address refuses the whole name. mixed.test adds a private address to a public one,
    // own.test has a public address listed in network.own, and later.test puts loopback after an
    // admitted address, which a check of the first entry alone would miss.
    network.names.insert(QStringLiteral("mixed.test."), {QStringLiteral("8.8.8.8"), QStringLiteral("10.0.0.1")});
    network.names.insert(QStringLiteral("own.test."), {QStringLiteral("8.8.4.4")});
    network.names.insert(QStringLiteral("later.test."), {fakeAddress, QStringLiteral("::1")});
    network.own.insert(QStringLiteral("8.8.4.4"));
    const QString refused = QStringLiteral("域名未解析到可访问的公网地址。");
    for (const char* host : {"mixed.test", "own.test", "later.test"})
        EXPECT_EQ(failureOf(lookup.fetch(QStringLiteral("https://%1/").arg(QLatin1String(host)))), refused) << host;
    EXPECT_EQ(failureOf(lookup.fetch(QStringLiteral("https://unknown.test/"))), QStringLiteral("无法解析网页域名。"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PinnedFetch, TheRealNetworkRefusesLocalAddressesBeforeConnecting)
{
    // Built without the test network, so the admitted address does not apply here.
    const FastWebLookup real;
    const QString local = QStringLiteral("不能读取内网或本机地址。");
    const QString incomplete = QStringLiteral("请提供完整的公网 HTTP(S) 网址。");
    const std::pair<const char*, QString> rows[] = {
        {"http://127.1/", local},           {"http://0x7f.1/", local},          {"http://2130706433/", local},
        {"http://[::1]/", local},           {"http://[::ffff:8.8.8.8]/", local}, {"http://169.254.169.254/", local},
        {"http://[fe80::1]/", local},       {"http://100.64.0.1/", local},      {"http://[2002::1]/", local},
        {"http://localhost./", local},      {"http://a.local/", local},         {"http://b.lan/", local},
        {"http://intranet/", local},        {"http://user@example.com/", incomplete}, {"ftp://example.com/", incomplete},
        {"http://example.com:0/", incomplete}, {"http://example.com/\n", incomplete},
    };
    for (const auto& [address, expected] : rows)
        EXPECT_EQ(failureOf(real.fetch(QString::fromLatin1(address))), expected) << address;
}

}  // namespace
