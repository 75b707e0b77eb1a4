/*
 * Runs search, bounded downloads and weather lookups against canned HTTP replies and checks both
 * the resulting text and the requests sent. The fixture points all four endpoints at one server,
 * so a request's path tells which service was asked. A test sets its routes first, runs the lookup
 * to completion, then reads the server's request log through paths() and query().
 */
#include "support/RawHttpServer.h"
#include "web/FastWebLookup.h"
#include "WebTestSupport.h"

#include <QUrlQuery>

namespace {

// Items are numbered from 0 and carry only a title and a link, so each can be told apart in the
// result.
QByteArray feedWith(int items)
{
    QByteArray xml = "<rss><channel>";
    for (int i = 0; i < items; ++i)
        xml += "<item><title>T" + QByteArray::number(i) + "</title><link>https://example.com/" + QByteArray::number(i) +
            "</link></item>";
    return xml + "</channel></rss>";
}

QByteArray resultsPage()
{
    return "<html><body><div class=\"result\"><a class=\"result__a\" href=\"/l/?uddg=https%3A%2F%2Fexample.org%2F\">D</a>"
           "<div class=\"result__snippet\">S</div></div></body></html>";
}

// The argument is spliced between the braces of "current", so it must be bare members without
// braces of its own. The daily values exercise formatting: 1.04 and 7.96 come out as 1～8°C, and
// the null precipitation leaves no text in the day's line.
QByteArray forecastJson(const QByteArray& current = R"("time":"2026-12-19T14:30","temperature_2m":5.0,"weather_code":1)")
{
    return R"({"current":{)" + current +
        R"(},"hourly":{"time":[],"temperature_2m":[],"precipitation_probability":[]},)"
        R"("daily":{"time":["2026-12-19"],"temperature_2m_min":[1.04],"temperature_2m_max":[7.96],"weather_code":[3],)"
        R"("precipitation_probability_max":[null]}})";
}

class WebServices : public ::testing::Test {
protected:
    // Must stay declared before lookup: members are initialised in declaration order, and
    // endpoints() reads this server's base URL while lookup is being built.
    RawHttpServer server;
    FastWebLookup lookup{endpoints()};

    // Keeps proxy settings of the surrounding shell out of the tests. This runs after the
    // fixture's members are constructed, and the variables stay unset for the rest of the process.
    void SetUp() override { qunsetenv("https_proxy"), qunsetenv("HTTPS_PROXY"); }

    FastWebLookup::Endpoints endpoints() const
    {
        const QUrl base(server.baseUrl());
        return {base, base, base, base};
    }
    // The index is not checked, so a test should first establish that the request was recorded.
    QUrlQuery query(int index) const { return QUrlQuery(QUrl(QString::fromLatin1(server.requests()[index].target))); }
    // Lists requests in the order of the log without their query strings, so one comparison checks
    // order, count and the absence of other calls.
    QList<QByteArray> paths() const
    {
        QList<QByteArray> list;
        for (const RawRequest& r : server.requests())
            list.append(r.path());
        return list;
    }
};

TEST_F(WebServices, SearchAsksTheFeedFirstWithTheTrimmedQuery)
{
    server.route("/search", RawHttpServer::response(200, "application/rss+xml", feedWith(8)));
    const QString text = async::runBlocking(lookup.search(QStringLiteral("  天气 预报 \n")));
    // Eight items go in and six blocks separated by blank lines come out, which pins the cap on
    // results.
    EXPECT_EQ(text.split(QStringLiteral("\n\n")).size(), 6);
    // Stops the test before query(0) could index an empty log, and shows that the results page was
    // not asked.
    ASSERT_EQ(paths(), QList<QByteArray>{"/search"});
    EXPECT_EQ(query(0).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("天气 预报"));
    EXPECT_EQ(query(0).queryItemValue(QStringLiteral("format")), QStringLiteral("rss"));
}

TEST_F(WebServices, SearchFallsBackToTheResultsPage)
{
    struct Row {
        const char* name;
        QByteArray bing;
    };
    // Each reply makes the feed unusable in a different way. The doctype row holds two well-formed
    // items, so it is the declaration alone that causes the fallback.
    const Row rows[] = {
        {"html_instead_of_feed", RawHttpServer::response(200, "text/html", "<html><body>x</body></html>")},
        {"doctype_feed", RawHttpServer::response(200, "text/xml", "<!DOCTYPE rss>" + feedWith(2))},
        {"failing_feed", RawHttpServer::response(500, "text/plain", "no")},
        {"redirecting_feed", "HTTP/1.1 302 Found\r\nLocation: https://elsewhere.example/\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const Row& row : rows) {
        // A fresh server per row starts with an empty log, so the count of two covers this row
        // only.
        RawHttpServer local;
        local.route("/search", row.bing);
        local.route("/html/", RawHttpServer::response(200, "text/html", resultsPage()));
        const QUrl base(local.baseUrl());
        const FastWebLookup fallback({base, base, base, base});
        EXPECT_EQ(async::runBlocking(fallback.search(QStringLiteral("q"))), QStringLiteral("D\nhttps://example.org/\nS")) << row.name;
        ASSERT_EQ(local.requests().size(), 2) << row.name;
        EXPECT_EQ(local.requests()[1].path(), QByteArray("/html/")) << row.name;
    }
}

TEST_F(WebServices, SearchFailuresShowTheResultsPageError)
{
    // The query is empty once trimmed and is refused before any request goes out.
    EXPECT_EQ(failureOf(lookup.search(QStringLiteral(" \n "))), QStringLiteral("请提供检索关键词。"));
    EXPECT_TRUE(server.requests().isEmpty());

    // The two services fail with different codes, so the 503 in the message proves that the second
    // failure is the one reported.
    server.route("/search", RawHttpServer::response(500, "text/plain", "x"));
    server.route("/html/", RawHttpServer::response(503, "text/html", "busy"));
    EXPECT_EQ(failureOf(lookup.search(QStringLiteral("q"))), QStringLiteral("查询服务未返回成功结果（HTTP 503）。"));
    EXPECT_EQ(paths(), (QList<QByteArray>{"/search", "/html/"}));
}

TEST_F(WebServices, BoundedGetRefusesRedirectsAndOversizedBodies)
{
    server.route("/moved", "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n");
    // Only three bytes follow the announced 1500001, so the size error has to come from the header
    // rather than from counting the body.
    server.route("/announced", "HTTP/1.1 200 OK\r\nContent-Length: 1500001\r\n\r\nabc");
    // Without a Content-Length the size is known only by counting what arrives. Exactly 1,500,000
    // bytes pass and one more is refused.
    server.route("/exact", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + QByteArray(1'500'000, 'x'));
    server.route("/over", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + QByteArray(1'500'001, 'x'));
    const QString base = server.baseUrl();
    EXPECT_EQ(failureOf(lookup.data(QUrl(base + QStringLiteral("/moved")))), QStringLiteral("查询服务未返回成功结果（HTTP 302）。"));
    EXPECT_EQ(failureOf(lookup.data(QUrl(base + QStringLiteral("/announced")))), QStringLiteral("网页内容过大。"));
    EXPECT_EQ(async::runBlocking(lookup.data(QUrl(base + QStringLiteral("/exact")))).size(), 1'500'000);
    EXPECT_EQ(failureOf(lookup.data(QUrl(base + QStringLiteral("/over")))), QStringLiteral("网页内容过大。"));
}

TEST_F(WebServices, TableCitiesNeedNoGeocoding)
{
    server.route("/v1/forecast", RawHttpServer::response(200, "application/json", forecastJson()));
    // The expected prefixes end in a space, so "北京市" must lose its suffix: a summary starting with
    // "北京市 " would not match "北京 ".
    const std::pair<const char*, const char*> rows[] = {
        {"北京市", "北京 "}, {"北京", "北京 "}, {"BEIJING", "北京 "}, {" xi'an ", "西安 "}, {"XI'AN", "西安 "}};
    for (const auto& [location, place] : rows) {
        const QString summary = async::runBlocking(lookup.weather(QString::fromUtf8(location), 2));
        EXPECT_TRUE(summary.startsWith(QString::fromUtf8(place))) << location << ": " << summary.toStdString();
    }
    ASSERT_EQ(paths(), QList<QByteArray>(5, "/v1/forecast"));
    const QUrlQuery first = query(0);
    EXPECT_EQ(first.queryItemValue(QStringLiteral("latitude")), QStringLiteral("39.9042"));
    EXPECT_EQ(first.queryItemValue(QStringLiteral("longitude")), QStringLiteral("116.4074"));
    EXPECT_EQ(first.queryItemValue(QStringLiteral("timezone")), QStringLiteral("auto"));
    EXPECT_EQ(first.queryItemValue(QStringLiteral("forecast_days")), QStringLiteral("2"));
    EXPECT_EQ(first.queryItemValue(QStringLiteral("hourly"), QUrl::FullyDecoded), QStringLiteral("temperature_2m,precipitation_probability"));
}

TEST_F(WebServices, OtherPlacesAreGeocodedAsWritten)
{
    server.route("/v1/search",
                 RawHttpServer::response(200, "application/json", R"({"results":[{"name":"伦敦德里","latitude":55.0,"longitude":-7.3}]})"));
    server.route("/v1/forecast", RawHttpServer::response(200, "application/json", forecastJson()));
    // The input is trimmed but keeps its "市" when sent for geocoding, while the summary shows the
    // name from the reply. The 10 days asked for are cut to 7.
    const QString summary = async::runBlocking(lookup.weather(QStringLiteral(" 伦敦德里市 "), 10));
    EXPECT_EQ(summary, QStringLiteral("伦敦德里 2026-12-19T14:30 当地时间：大部晴朗 5°C\n2026-12-19 阴 1～8°C"));
    ASSERT_EQ(paths(), (QList<QByteArray>{"/v1/search", "/v1/forecast"}));
    const QUrlQuery geocoding = query(0);
    EXPECT_EQ(geocoding.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("伦敦德里市"));
    EXPECT_EQ(geocoding.queryItemValue(QStringLiteral("count")), QStringLiteral("1"));
    EXPECT_EQ(geocoding.queryItemValue(QStringLiteral("language")), QStringLiteral("zh"));
    EXPECT_EQ(query(1).queryItemValue(QStringLiteral("longitude")), QStringLiteral("-7.3"));
    EXPECT_EQ(query(1).queryItemValue(QStringLiteral("forecast_days")), QStringLiteral("7"));
}

TEST_F(WebServices, WeatherRefusals)
{
    const QString ask = QStringLiteral("请先询问用户所在城市或要查询的地区。");
    // Covers case, surrounding spaces and blank input; all get the same question back without a
    // request.
    for (const char* location : {"Here", "HERE", "本地", " 当前位置 ", "   ", "near me"})
        EXPECT_EQ(failureOf(lookup.weather(QString::fromUtf8(location), 2)), ask) << location;
    EXPECT_TRUE(server.requests().isEmpty());

    // An empty result list and a reply with no "results" member at all must give the same message.
    server.route("/v1/search", RawHttpServer::response(200, "application/json", R"({"results":[]})"));
    EXPECT_EQ(failureOf(lookup.weather(QStringLiteral("无名之地"), 0)), QStringLiteral("未找到该地区，请确认城市名。"));
    server.route("/v1/search", RawHttpServer::response(200, "application/json", R"({"generationtime_ms":0.5})"));
    EXPECT_EQ(failureOf(lookup.weather(QStringLiteral("无名之地"), 0)), QStringLiteral("未找到该地区，请确认城市名。"));

    server.route("/v1/forecast", RawHttpServer::response(200, "application/json", R"({"current":{}})"));
    EXPECT_FALSE(failureOf(lookup.weather(QStringLiteral("上海"), 0)).isEmpty());
    // The log still holds the earlier geocoding requests, so the forecast is read from its end.
    // The 0 days asked for were raised to 1.
    EXPECT_EQ(query(int(server.requests().size()) - 1).queryItemValue(QStringLiteral("forecast_days")), QStringLiteral("1"));
}

}  // namespace
