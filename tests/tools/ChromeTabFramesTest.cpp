#include "ChromeToolsFixture.h"
#include "support/FakeChromeBridge.h"
#include "tools/ChromeTabTools.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace tooltest;

// The Chrome tools over the real host with a fake extension each test answers for.
class ChromeFrames : public ToolFixture {
protected:
    FakeChromeBridge bridge;
    std::shared_ptr<ChromeTabPlugin> plugin;
    SitesNetwork network;

    void SetUp() override
    {
        ToolFixture::SetUp();
        manifest = true;
        bridge.writeManifests();
        plugin = std::make_shared<ChromeTabPlugin>(bridge.setup());
        ChromeTabTools::Hooks hooks;
        hooks.raiseChrome = [] {};
        hooks.network = [this]() -> FetchNetwork& { return network; };
        hooks.proxies = [] { return QStringList(); };
        dispatcher->add(std::make_unique<ChromeTabTools>(plugin, std::move(hooks)));
    }

    QString call(const QString& name, const QJsonObject& arguments, Access mode)
    {
        begin(name, arguments);
        return async::runBlocking(
            dispatcher->invoke(withBrowser(request(name, arguments, mode), *dispatcher), turn, context));
    }
};

// The frames of the tab in the scoped mode: each frame's page the look finds, and each the reply
// says the step may have reached, judged by its own address.
struct FrameRow {
    const char* name;
    Access mode;
    QStringList before;  // the frames' pages the look finds
    QStringList after;   // the frames' pages the reply names
    QStringList cards;
};

// The network addresses the browser reached the page and its frames at, as the look and the reply
// name them ("reached"), judged beside the names.
struct ReachedRow {
    const char* name;
    QStringList frames;                                // the frames' pages the look finds
    QList<std::pair<QString, QString>> before, after;  // page or frame, and the address reached
    QStringList cards;
};

QJsonArray reachedJson(const QList<std::pair<QString, QString>>& reached)
{
    QJsonArray list;
    for (const auto& [url, ip] : reached)
        list.append(QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("ip"), ip}});
    return list;
}

TEST_F(ChromeFrames, ThePageAndEachFrameAreJudgedByWhereTheBrowserReachedThem)
{
    const QString page = QStringLiteral("https://a.example/");
    const QString in = QStringLiteral("\n（页面 https://a.example/ 中的框架）");
    const QString other = QStringLiteral("https://a.example:8443/f");
    const ReachedRow rows[] = {
        {"public", {other}, {{page, "93.184.216.34"}, {other, "93.184.216.35"}}, {{page, "93.184.216.34"}}, {}},
        {"page_on_loopback", {}, {{page, "127.0.0.1"}}, {}, {page}},
        {"frame_on_the_private_network", {other}, {{page, "93.184.216.34"}, {other, "192.168.1.9"}}, {}, {other + in}},
        {"page_rebound_during_the_step", {}, {{page, "93.184.216.34"}}, {{page, "127.0.0.1"}}, {page}},
        {"redirect_through_a_private_address", {}, {{page, "93.184.216.34"}}, {{"http://93.184.216.34/hop", "10.0.0.2"}},
         {QStringLiteral("http://93.184.216.34/hop\n（页面 https://a.example/ 中打开过）")}},
    };
    for (const ReachedRow& row : rows) {
        SCOPED_TRACE(row.name);
        turn = ToolTurn{};
        bridge.start([row, page](const QJsonObject& request, const std::string&) {
            const bool look = request.value(QStringLiteral("op")).toString() == u"status";
            QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
            reply.insert(QStringLiteral("result"), look ? QStringLiteral("t4 ") + page : QStringLiteral("画面"));
            reply.insert(QStringLiteral("url"), page);
            reply.insert(QStringLiteral("frames"), QJsonArray::fromStringList(look ? row.frames : QStringList()));
            reply.insert(QStringLiteral("reached"), reachedJson(look ? row.before : row.after));
            return std::optional(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
        });
        approvals.cards.clear();
        approvals.answers = QStringList(row.cards.size(), QStringLiteral("yes"));
        call(QStringLiteral("chrome_read"), {}, Access::scoped);
        EXPECT_EQ(approvals.targets(), row.cards);
        bridge.stop();
    }
}

TEST_F(ChromeFrames, EveryFrameIsJudgedByItsOwnAddress)
{
    const QString in = QStringLiteral("\n（页面 https://a.example/ 中的框架）");
    const FrameRow rows[] = {
        {"public", Access::scoped, {"https://a.example/own", "http://93.184.216.34/ad"}, {}, {}},
        {"loopback", Access::scoped, {"http://127.0.0.1:8080/admin"}, {}, {"http://127.0.0.1:8080/admin" + in}},
        {"private_name", Access::scoped, {"http://router.example/"}, {}, {"http://router.example/" + in}},
        {"came_during_the_step", Access::scoped, {}, {"http://192.168.1.1/"}, {"http://192.168.1.1/" + in}},
        {"one_card_for_each_port", Access::scoped,
         {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", "http://127.0.0.1:9090/c"}, {"http://127.0.0.1:8080/d"},
         {"http://127.0.0.1:8080/a" + in, "http://127.0.0.1:9090/c" + in}},
        {"not_web_pages", Access::scoped, {"about:blank", "data:text/html,x", "chrome-error://chromewebdata/"}, {}, {}},
        {"full_access", Access::full, {"http://127.0.0.1/"}, {"http://127.0.0.1/"}, {}},
    };
    for (const FrameRow& row : rows) {
        SCOPED_TRACE(row.name);
        turn = ToolTurn{};  // each row a turn of its own: an origin allowed stays allowed for the turn
        bridge.start([row](const QJsonObject& request, const std::string&) {
            const QString op = request.value(QStringLiteral("op")).toString();
            QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
            reply.insert(QStringLiteral("result"), op == u"status" ? QStringLiteral("t4 https://a.example/") : QStringLiteral("画面"));
            reply.insert(QStringLiteral("url"), QStringLiteral("https://a.example/"));
            reply.insert(QStringLiteral("frames"), QJsonArray::fromStringList(op == u"status" ? row.before : row.after));
            return std::optional(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
        });
        approvals.cards.clear();
        approvals.answers = QStringList(row.cards.size(), QStringLiteral("yes"));
        call(QStringLiteral("chrome_read"), {}, row.mode);
        EXPECT_EQ(approvals.targets(), row.cards);
        if (row.mode == Access::scoped) {
            // The step runs only while the frames' pages are of the origins judged.
            QStringList web = row.before.filter(QStringLiteral("http"));
            EXPECT_EQ(bridge.requests().back().value(QStringLiteral("expectFrames")).toString(), web.join(u'\n'));
        }
        bridge.stop();
    }
    // Declined, what the step got of such a frame is not handed on.
    turn = ToolTurn{};
    bridge.start([](const QJsonObject& request, const std::string&) {
        const QString op = request.value(QStringLiteral("op")).toString();
        QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
        reply.insert(QStringLiteral("result"), op == u"status" ? QStringLiteral("t4 https://a.example/") : QStringLiteral("路由器密码"));
        if (op != u"status")
            reply.insert(QStringLiteral("frames"), QJsonArray{QStringLiteral("http://192.168.1.1/admin")});
        return std::optional(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    });
    approvals.cards.clear();
    approvals.answers = {QStringLiteral("no")};
    EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("chrome_screenshot"), {}, Access::scoped); }),
              QStringLiteral("你已拒绝「截取当前 Chrome 网页画面」，任务已停止。"));
}

}  // namespace
