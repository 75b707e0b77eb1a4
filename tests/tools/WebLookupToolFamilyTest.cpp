#include "ToolTestSupport.h"
#include "support/RawHttpServer.h"
#include "tools/WebLookupToolFamily.h"
#include "web/FetchNetwork.h"

#include <QUrlQuery>

using namespace tooltest;

namespace {

const QString pageAddress = QStringLiteral("https://news.example.com/1");

QByteArray feed()
{
    return "<rss><channel><item><title>One</title><link>https://news.example.com/1</link></item>"
           "<item><title>Two</title><link>https://news.example.com/2</link></item></channel></rss>";
}

QByteArray forecast()
{
    return R"({"current":{"time":"2026-12-19T10:00","temperature_2m":3},)"
           R"("hourly":{"time":[],"temperature_2m":[],"precipitation_probability":[]},)"
           R"("daily":{"time":[],"temperature_2m_min":[],"temperature_2m_max":[],"weather_code":[],"precipitation_probability_max":[]}})";
}

// Only site.test resolves, to the loopback page server; a fetch of any other
// name that gets past the approval ends at the resolution.
class UnresolvedNetwork : public FetchNetwork {
public:
    int resolutions = 0;
    QString pageServer;
    QCoro::Task<QStringList> resolve(QString host) override
    {
        ++resolutions;
        if (host != u"site.test." || pageServer.isEmpty())
            throw WorkspaceError(QStringLiteral("无法解析网页域名。"));
        co_return QStringList{pageServer};
    }
    bool admits(const QString& address) const override { return address == pageServer; }
};

class WebLookupToolFamilyTest : public ToolFixture {
protected:
    RawHttpServer services;
    UnresolvedNetwork network;

    void SetUp() override
    {
        ToolFixture::SetUp();
        services.route("/search", RawHttpServer::response(200, "application/rss+xml", feed()));
        services.route("/v1/forecast", RawHttpServer::response(200, "application/json", forecast()));
        const QUrl base(services.baseUrl());
        dispatcher->add(std::make_unique<WebLookupToolFamily>(FastWebLookup({base, base, base, base}, nullptr, &network)));
    }

    ToolRequest lookupRequest(const QString& name, const QJsonObject& arguments, Access mode)
    {
        ToolRequest r = request(name, arguments, mode);
        for (const QJsonObject& schema : FastWebLookup::definitions())
            r.offered.insert(schema.value(u"function").toObject().value(u"name").toString());
        return r;
    }
    QString call(ToolRequest r)
    {
        begin(r.name, r.arguments);
        return async::runBlocking(dispatcher->invoke(std::move(r), turn, context));
    }
    QString failure(ToolRequest r)
    {
        return thrownMessage([&] { call(std::move(r)); });
    }
    static QJsonObject search() { return {{QStringLiteral("query"), QStringLiteral("新闻")}}; }
    static QJsonObject weather() { return {{QStringLiteral("location"), QStringLiteral("北京")}}; }
    static QJsonObject page(const QString& address = pageAddress) { return {{QStringLiteral("url"), address}}; }
};

TEST_F(WebLookupToolFamilyTest, CardsFollowTheAccessMode)
{
    struct Row {
        Access mode;
        const char* tool;
        QJsonObject arguments;
        int cards;
    };
    const Row rows[] = {
        {Access::ask, "web_search", search(), 1},     {Access::ask, "query_weather", weather(), 1},
        {Access::ask, "fetch_webpage", page(), 1},    {Access::scoped, "web_search", search(), 0},
        {Access::scoped, "query_weather", weather(), 0}, {Access::scoped, "fetch_webpage", page(), 1},
        {Access::full, "web_search", search(), 0},    {Access::full, "query_weather", weather(), 0},
        {Access::full, "fetch_webpage", page(), 0},
    };
    for (const Row& row : rows) {
        approvals.cards.clear();
        approvals.answers = QStringList(row.cards, QStringLiteral("yes"));
        turn = ToolTurn();
        const QString name = QString::fromLatin1(row.tool);
        try {
            call(lookupRequest(name, row.arguments, row.mode));
        } catch (const WorkspaceError&) {
            // the fetch ends at the name resolution
        }
        ASSERT_EQ(approvals.cards.size(), row.cards) << row.tool << " " << int(row.mode);
        if (row.cards) {
            const FastWebLookup::Tool tool = *FastWebLookup::tool(name);
            EXPECT_EQ(approvals.cards[0].action, FastWebLookup::title(tool));
            EXPECT_EQ(approvals.cards[0].target, row.arguments.value(FastWebLookup::argument(tool)).toString());
            EXPECT_EQ(approvals.cards[0].icon, FastWebLookup::icon(tool));
        }
    }
}

TEST_F(WebLookupToolFamilyTest, AScopedSearchAdmitsItsResultsForTheTurn)
{
    EXPECT_TRUE(call(lookupRequest(QStringLiteral("web_search"), search(), Access::scoped)).startsWith(QStringLiteral("One\n")));
    EXPECT_EQ(turn.grants.searchResults.size(), 2);
    EXPECT_EQ(failure(lookupRequest(QStringLiteral("fetch_webpage"), page(QStringLiteral("https://news.example.com:443/1#a")), Access::scoped)),
              QStringLiteral("无法解析网页域名。"));
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_EQ(network.resolutions, 1);
}

TEST_F(WebLookupToolFamilyTest, SearchesOutsideTheScopedModeAdmitNothing)
{
    for (Access mode : {Access::ask, Access::full}) {
        approvals.answers = {QStringLiteral("yes")};
        call(lookupRequest(QStringLiteral("web_search"), search(), mode));
    }
    EXPECT_TRUE(turn.grants.searchResults.isEmpty());
    approvals.cards.clear();
    approvals.answers = {QStringLiteral("no")};
    EXPECT_EQ(failure(lookupRequest(QStringLiteral("fetch_webpage"), page(), Access::scoped)),
              QStringLiteral("你已拒绝「读取网页摘要」，任务已停止。"));
    EXPECT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(network.resolutions, 0);
}

TEST_F(WebLookupToolFamilyTest, ALightweightTurnIsRefusedUnsearchedPagesWithoutACard)
{
    ToolRequest r = lookupRequest(QStringLiteral("fetch_webpage"), page(), Access::scoped);
    r.lightweightLookup = true;
    EXPECT_EQ(failure(r), WebLookupToolFamily::lightweightRefusal);
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_EQ(network.resolutions, 0);
}

TEST_F(WebLookupToolFamilyTest, LocalAddressesAreRefusedBeforeAnyCard)
{
    for (Access mode : {Access::ask, Access::scoped, Access::full}) {
        EXPECT_EQ(failure(lookupRequest(QStringLiteral("fetch_webpage"), page(QStringLiteral("http://127.0.0.1:8080/")), mode)),
                  QStringLiteral("不能读取内网或本机地址。"));
        EXPECT_EQ(failure(lookupRequest(QStringLiteral("fetch_webpage"), QJsonObject{{QStringLiteral("url"), 7}}, mode)),
                  QStringLiteral("请提供完整的公网 HTTP(S) 网址。"));
    }
    EXPECT_TRUE(approvals.cards.isEmpty());
}

TEST_F(WebLookupToolFamilyTest, SwitchesTurnedOffDuringTheCardStopTheLookup)
{
    ToolRequest r = lookupRequest(QStringLiteral("web_search"), search(), Access::ask);
    r.turnTools = false;  // let through by the workspace's switch alone
    approvals.answers = {QStringLiteral("yes")};
    approvals.onCard = [this] { workspace->setToolsEnabled(false); };
    EXPECT_EQ(failure(r), QStringLiteral("联网查询工具已关闭。"));
    EXPECT_EQ(approvals.cards.size(), 1);
    EXPECT_TRUE(services.requests().isEmpty());

    approvals.onCard = {};
    EXPECT_EQ(failure(lookupRequest(QStringLiteral("web_search"), search(), Access::full)), QStringLiteral("联网查询工具已关闭。"));
}

TEST_F(WebLookupToolFamilyTest, AFetchedPageIsNotAskedForAgainInTheTurn)
{
    RawHttpServer pages(QHostAddress(QStringLiteral("127.0.0.2")));
    pages.route("/a", RawHttpServer::response(200, "text/plain", "page text"));
    network.pageServer = pages.address();
    const QString address = QStringLiteral("http://site.test:%1/a").arg(pages.port());
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_EQ(call(lookupRequest(QStringLiteral("fetch_webpage"), page(address), Access::ask)), QStringLiteral("page text"));
    EXPECT_EQ(call(lookupRequest(QStringLiteral("fetch_webpage"), page(address), Access::ask)), QStringLiteral("page text"));
    EXPECT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(turn.grants.pages, QSet<QUrl>{QUrl(address)});

    // The same page under another spelling is another address for the grant.
    approvals.answers = {QStringLiteral("yes")};
    call(lookupRequest(QStringLiteral("fetch_webpage"), page(address + QStringLiteral("#part")), Access::ask));
    EXPECT_EQ(approvals.cards.size(), 2);
}

TEST_F(WebLookupToolFamilyTest, DaysAreReadAsAnInteger)
{
    const std::pair<QJsonValue, const char*> rows[] = {
        {QJsonValue(QStringLiteral("3")), "2"}, {QJsonValue(), "2"}, {QJsonValue(10), "7"}, {QJsonValue(0), "1"}, {QJsonValue(4), "4"}};
    for (const auto& [days, sent] : rows) {
        QJsonObject arguments = weather();
        if (!days.isUndefined() && !days.isNull())
            arguments.insert(QStringLiteral("days"), days);
        call(lookupRequest(QStringLiteral("query_weather"), arguments, Access::full));
        const QUrlQuery query(QUrl(QString::fromLatin1(services.requests().last().target)));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("forecast_days")), QString::fromLatin1(sent));
    }
}

}  // namespace
