#include "LiveChromeTools.h"
#include "support/EventPump.h"
#include "platform/ChromeApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>

// The Chrome tools' tab binding and bridge in Debian's chromium: the app's
// tools through ToolDispatcher::invoke, the real host and our extension, and
// fixture pages on a played public site and on 127.0.0.1.

namespace {

using namespace tooltest;

class ChromeTabsLive : public livechrome::Tools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({}, {QStringLiteral("never.html")});
    }

    // The web tabs chrome_tabs lists, by their addresses.
    QStringList tabAddresses()
    {
        static const QRegularExpression line(QStringLiteral("^\\[\\d+\\] .* — (\\S+?)(（当前）)?$"),
                                             QRegularExpression::MultilineOption);
        QStringList list;
        auto it = line.globalMatch(call(QStringLiteral("chrome_tabs")));
        while (it.hasNext())
            list.append(it.next().captured(1));
        return list;
    }

    // Opens url in a tab of the user's own, as if typed into the browser.
    void openAsTheUser(const QString& address)
    {
        browser.open(address);
        ASSERT_TRUE(pumpUntil([&] { return tabAddresses().contains(address); }, 20000));
    }
};

TEST_F(ChromeTabsLive, NavigateOpensItsOwnTabAndLeavesTheUsersPage)
{
    openAsTheUser(url("second.html"));
    // The user's tab is the one worked on, until navigate opens a page.
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
    call(QStringLiteral("chrome_navigate"), {{"url", url("index.html")}});
    EXPECT_EQ(tabAddresses(), (QStringList{url("second.html"), url("index.html")}));
    // A second navigation goes on in the tab the first one opened.
    call(QStringLiteral("chrome_navigate"), {{"url", url("result.html")}});
    EXPECT_EQ(tabAddresses(), (QStringList{url("second.html"), url("result.html")}));
    // Chosen explicitly, the user's tab is read, but a navigation still opens a tab of its own.
    const QString tabs = call(QStringLiteral("chrome_tabs"));
    const QRegularExpression second(QStringLiteral("\\[(\\d+)\\] [^\\n]* — ") + QRegularExpression::escape(url("second.html")));
    const QString id = second.match(tabs).captured(1);
    ASSERT_FALSE(id.isEmpty()) << tabs.toStdString();
    call(QStringLiteral("chrome_switch_tab"), {{"tab_id", id}});
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
    // The navigation goes on in the tab it opened for this conversation, not in the user's and not in a new one.
    call(QStringLiteral("chrome_navigate"), {{"url", url("index.html")}});
    EXPECT_EQ(tabAddresses(), (QStringList{url("second.html"), url("index.html")}));
    // Another conversation opens a tab of its own, and then goes on in it too.
    conversation = QUuid::createUuid();
    call(QStringLiteral("chrome_navigate"), {{"url", url("result.html")}});
    EXPECT_EQ(tabAddresses(), (QStringList{url("second.html"), url("index.html"), url("result.html")}));
    call(QStringLiteral("chrome_navigate"), {{"url", url("second.html?again")}});
    EXPECT_EQ(tabAddresses(), (QStringList{url("second.html"), url("index.html"), url("second.html?again")}));
}

TEST_F(ChromeTabsLive, ABoundTabThatLeftTheWebEndsTheBindingWithAMessage)
{
    openAsTheUser(url("second.html"));
    call(QStringLiteral("chrome_navigate"), {{"url", url("leave.html")}});
    ASSERT_TRUE(pumpUntil([&] { return !tabAddresses().contains(url("leave.html")); }, 10000));
    // Not the user's other tab, silently: the binding ends and says so.
    const QString ended = failure(QStringLiteral("chrome_read"));
    EXPECT_TRUE(ended.startsWith(u"之前操作的标签页已不是网页（现在是 about:blank）")) << ended.toStdString();
    // The next operation chooses afresh: the web tab that is left.
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
}

TEST_F(ChromeTabsLive, ATabClosedDuringAToolIsReportedInChinese)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("closing.html")}});
    const QString closed = failure(QStringLiteral("chrome_wait"), {{"seconds", 8}, {"text", "永远不会出现"}});
    EXPECT_TRUE(closed.startsWith(u"正在操作的标签页已被关闭，操作没有完成。")) << closed.toStdString();
    EXPECT_FALSE(closed.contains(u"No tab")) << closed.toStdString();
}

TEST_F(ChromeTabsLive, ANavigationThatNeverLoadsIsNotReportedAsOpened)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("second.html")}});
    const QString never = failure(QStringLiteral("chrome_navigate"), {{"url", url("never.html")}});
    EXPECT_TRUE(never.startsWith(QStringLiteral("网页在限定时间内没有开始加载：") + url("never.html"))) << never.toStdString();
    EXPECT_FALSE(never.contains(u"第二页")) << never.toStdString();
}

TEST_F(ChromeTabsLive, ThePanelIsAnsweredWhileASlowToolRuns)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("clock.html")}});
    bool waited = false;
    async::launch([](std::shared_ptr<ChromeTabPlugin> plugin, bool* waited) -> QCoro::Task<> {
        co_await plugin->request(QStringLiteral("wait"), {{QStringLiteral("seconds"), QStringLiteral("12")},
                                                          {QStringLiteral("text"), QStringLiteral("八秒到了")}});
        *waited = true;
    }(plugin, &waited));
    pumpUntil([] { return false; }, 500);
    // The panel's sync goes beside the waiting operation, which is still waiting when it is answered.
    const QString synced = async::runBlocking(plugin->request(
        QStringLiteral("panelSync"), {{QStringLiteral("session"), QString()}, {QStringLiteral("ack"), QString()},
                                      {QStringLiteral("view"), QStringLiteral("{\"messages\":[],\"busy\":true}")}}));
    EXPECT_TRUE(synced.contains(u"\"session\"")) << synced.toStdString();
    EXPECT_FALSE(waited);
    ASSERT_TRUE(pumpUntil([&] { return waited; }, 20000));
}

TEST_F(ChromeTabsLive, AStoppedStepDoesNotHoldTheNextOne)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("clock.html")}});
    CancellationToken stop;
    QTimer::singleShot(300, [stop] { stop.cancel(); });
    EXPECT_THROW(async::runBlocking(plugin->request(QStringLiteral("wait"),
                                                    {{QStringLiteral("seconds"), QStringLiteral("12")},
                                                     {QStringLiteral("text"), QStringLiteral("永远不会出现")}},
                                                    stop)),
                 Cancelled);
    // The next steps run at once: the page's eight-second mark has not come when they are done.
    EXPECT_TRUE(call(QStringLiteral("chrome_tabs")).contains(url("clock.html")));
    const QString page = call(QStringLiteral("chrome_read"));
    EXPECT_TRUE(page.contains(u"计时开始。")) << page.toStdString();
    EXPECT_FALSE(page.contains(u"八秒到了")) << page.toStdString();
}

struct CardRow {
    const char* name;
    Access mode;
    bool asks;
};

void PrintTo(const CardRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromePrivateAddress : public ChromeTabsLive, public ::testing::WithParamInterface<CardRow> {};

TEST_P(ChromePrivateAddress, AsksInEveryModeButFullAccess)
{
    approvals.answers = {QStringLiteral("yes")};
    const QString opened = call(QStringLiteral("chrome_navigate"), {{"url", loopbackUrl("second.html")}}, GetParam().mode);
    EXPECT_TRUE(opened.contains(u"标题：夹具第二页")) << opened.toStdString();
    if (!GetParam().asks) {
        EXPECT_TRUE(approvals.cards.isEmpty());
        return;
    }
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().action, QStringLiteral("在 Chrome 打开网页"));
    EXPECT_EQ(approvals.cards.front().target, loopbackUrl("second.html"));
}

INSTANTIATE_TEST_SUITE_P(Modes, ChromePrivateAddress,
                         ::testing::Values(CardRow{"ask", Access::ask, true}, CardRow{"scoped", Access::scoped, true},
                                           CardRow{"full", Access::full, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the tab is in the scoped mode: a "public" site on the test's own server, pages on 127.0.0.1.
class ChromeTabPlace : public ChromeTabsLive {
protected:
    // The call's result, or the message it throws.
    QString outcome(const QString& name, const QJsonObject& arguments = {})
    {
        try {
            return call(name, arguments, Access::scoped);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    }

    QString tabId(const QString& address)
    {
        const QRegularExpression line(QStringLiteral("\\[(\\d+)\\] [^\\n]* — ") + QRegularExpression::escape(address) +
                                      QStringLiteral("(（当前）)?$"),
                                      QRegularExpression::MultilineOption);
        return line.match(call(QStringLiteral("chrome_tabs"))).captured(1);
    }
};

TEST_F(ChromeTabPlace, APublicPageIsUsedWithoutACard)
{
    const QString opened = call(QStringLiteral("chrome_navigate"), {{"url", url("second.html")}}, Access::scoped);
    EXPECT_TRUE(opened.contains(url("second.html"))) << opened.toStdString();
    EXPECT_TRUE(call(QStringLiteral("chrome_read"), {}, Access::scoped).contains(u"第二页的正文。"));
    call(QStringLiteral("chrome_scroll"), {{"direction", "down"}}, Access::scoped);
    EXPECT_TRUE(approvals.cards.isEmpty()) << approvals.targets().join(u' ').toStdString();
}

struct RedirectRow {
    const char* name;
    const char* page;
};

void PrintTo(const RedirectRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeRedirect : public ChromeTabPlace, public ::testing::WithParamInterface<RedirectRow> {};

// A public page that moves on to one on this machine: the card asks for the loopback page
// before anything of it reaches the model, and asks at every step on it until it is allowed.
TEST_P(ChromeRedirect, ToALoopbackPageAsksInTheScopedMode)
{
    approvals.answers = {QStringLiteral("no"), QStringLiteral("no")};
    QStringList given{outcome(QStringLiteral("chrome_navigate"), {{"url", url(GetParam().page)}})};
    ASSERT_TRUE(pumpUntil([&] { return tabAddresses().contains(loopbackUrl("second.html")); }, 15000));
    given << outcome(QStringLiteral("chrome_read"));
    ASSERT_FALSE(approvals.cards.isEmpty()) << given.join(u'\n').toStdString();
    for (const QString& target : approvals.targets())
        EXPECT_EQ(target, loopbackUrl("second.html"));
    // Neither its text nor its title.
    for (const QString& text : given) {
        EXPECT_FALSE(text.contains(u"第二页的正文")) << text.toStdString();
        EXPECT_FALSE(text.contains(u"夹具第二页")) << text.toStdString();
    }

    // Allowed, the step goes on, and so do the turn's later steps on the page; the next turn asks again.
    approvals.cards.clear();
    approvals.answers = {QStringLiteral("yes"), QStringLiteral("no")};
    EXPECT_TRUE(outcome(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
    EXPECT_TRUE(outcome(QStringLiteral("chrome_inspect")).startsWith(u"URL: "));
    turn = ToolTurn{};
    EXPECT_TRUE(outcome(QStringLiteral("chrome_inspect")).startsWith(u"你已拒绝"));
    EXPECT_EQ(approvals.actions(), (QStringList{QStringLiteral("读取当前 Chrome 网页"), QStringLiteral("检查 Chrome 页面元素")}));
}

INSTANTIATE_TEST_SUITE_P(Ways, ChromeRedirect,
                         ::testing::Values(RedirectRow{"http_302", "to-loopback-30x.html"},
                                           RedirectRow{"meta_refresh", "to-loopback-refresh.html"},
                                           RedirectRow{"script_location", "to-loopback-script.html"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The user's own tab on this machine: switching to it asks, naming it; allowed, the turn's steps on it go on.
TEST_F(ChromeTabPlace, SwitchingToALoopbackTabAsksInTheScopedMode)
{
    openAsTheUser(loopbackUrl("second.html"));
    call(QStringLiteral("chrome_navigate"), {{"url", url("index.html")}}, Access::scoped);
    const QString id = tabId(loopbackUrl("second.html"));
    ASSERT_FALSE(id.isEmpty());
    approvals.answers = {QStringLiteral("no")};
    EXPECT_TRUE(outcome(QStringLiteral("chrome_switch_tab"), {{"tab_id", id}}).startsWith(u"你已拒绝"));
    EXPECT_EQ(approvals.actions(), QStringList{QStringLiteral("切换 Chrome 标签页")});
    EXPECT_EQ(approvals.targets(), QStringList{QStringLiteral("夹具第二页\n") + loopbackUrl("second.html")});
    // Refused, the public page stays the one worked on.
    const QString page = outcome(QStringLiteral("chrome_read"));
    EXPECT_FALSE(page.contains(u"第二页的正文")) << page.toStdString();
    EXPECT_EQ(approvals.cards.size(), 1);

    approvals.cards.clear();
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_TRUE(outcome(QStringLiteral("chrome_switch_tab"), {{"tab_id", id}}).contains(loopbackUrl("second.html")));
    EXPECT_TRUE(outcome(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
    EXPECT_EQ(approvals.actions(), QStringList{QStringLiteral("切换 Chrome 标签页")});
}

// The user's own app on this machine: the card of the first step allows its origin for the rest of
// the turn, so that opening, inspecting, reading and scrolling it ask once; the next turn asks again.
TEST_F(ChromeTabPlace, ALocalOriginAllowedOnceServesTheWholeTurn)
{
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_TRUE(outcome(QStringLiteral("chrome_navigate"), {{"url", loopbackUrl("index.html")}}).contains(u"夹具首页"));
    EXPECT_TRUE(outcome(QStringLiteral("chrome_inspect")).startsWith(u"URL: "));
    EXPECT_TRUE(outcome(QStringLiteral("chrome_read")).contains(u"夹具首页"));
    EXPECT_FALSE(outcome(QStringLiteral("chrome_scroll"), {{"direction", "down"}}).startsWith(u"你已拒绝"));
    EXPECT_TRUE(outcome(QStringLiteral("chrome_navigate"), {{"url", loopbackUrl("second.html")}}).contains(u"夹具第二页"));
    EXPECT_EQ(approvals.targets(), QStringList{loopbackUrl("index.html")});

    turn = ToolTurn{};
    approvals.cards.clear();
    approvals.answers = {QStringLiteral("no")};
    EXPECT_TRUE(outcome(QStringLiteral("chrome_read")).startsWith(u"你已拒绝"));
    EXPECT_EQ(approvals.actions(), QStringList{QStringLiteral("读取当前 Chrome 网页")});
}

// "My current page" is the one in front of the window the user looked at last: with two
// windows, the other window's page is neither read nor brought to the front.
TEST_F(ChromeTabsLive, TheCurrentPageIsTheOneInFrontOfTheLastFocusedWindow)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("result.html")}});
    browser.open(url("second.html"), true);
    ASSERT_TRUE(pumpUntil([&] { return tabAddresses().contains(url("second.html")); }, 20000));
    const auto shown = [&](const QString& title) {
        return browser.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
    };
    ASSERT_TRUE(pumpUntil([&] { return shown(QStringLiteral("夹具第二页")); }, 10000));

    // A conversation that has not chosen a tab reads the page in front.
    const QUuid first = conversation;
    conversation = QUuid::createUuid();
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
    // The conversation that worked on its own tab is pointed at the user's page.
    conversation = first;
    call(QStringLiteral("chrome_use_site"));
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
    // Both windows still show what they showed.
    EXPECT_TRUE(shown(QStringLiteral("夹具第二页")));
    EXPECT_TRUE(shown(QStringLiteral("夹具搜索结果")));
}

// The host killed outright, in the middle of a step: the step fails at once with a clear message,
// and the next step, through the host Chrome starts next, does not wait behind the step that no one
// waits for any more (it is done before the page's eight-second mark).
TEST_F(ChromeTabsLive, AfterTheHostIsKilledTheNextStepFailsFastAndThenWorks)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("clock.html")}});
    QString stopped;
    async::launch([](std::shared_ptr<ChromeTabPlugin> plugin, QString* stopped) -> QCoro::Task<> {
        try {
            co_await plugin->request(QStringLiteral("wait"), {{QStringLiteral("seconds"), QStringLiteral("12")},
                                                              {QStringLiteral("text"), QStringLiteral("永远不会出现")}});
            *stopped = QStringLiteral("answered");
        } catch (const std::exception& error) {
            *stopped = QString::fromUtf8(error.what());
        }
    }(plugin, &stopped));
    pumpUntil([] { return false; }, 500);
    const QString folder = QFileInfo(plugin->socketPath()).canonicalPath();
    qint64 host = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        const QString process = QStringLiteral("/proc/") + entry;
        QFile arguments(process + QStringLiteral("/cmdline"));
        // The host Chrome started, not a client the app runs (--request) in the same folder.
        if (number && QFileInfo(process + QStringLiteral("/cwd")).symLinkTarget() == folder &&
            QFileInfo(process + QStringLiteral("/exe")).symLinkTarget().endsWith(u"/TamselChromeHost") &&
            arguments.open(QIODevice::ReadOnly) && !arguments.readAll().contains("--request"))
            host = pid;
    }
    ASSERT_GT(host, 0);
    ::kill(pid_t(host), SIGKILL);
    ASSERT_TRUE(pumpUntil([&] { return !stopped.isEmpty(); }, 5000));
    EXPECT_EQ(stopped, ChromeTabPlugin::connectionLost);
    ASSERT_TRUE(pumpUntil([&] { return plugin->hostReachable(); }, 20000));
    const QString page = call(QStringLiteral("chrome_read"));
    EXPECT_TRUE(page.contains(u"计时开始。")) << page.toStdString();
    EXPECT_FALSE(page.contains(u"八秒到了")) << page.toStdString();
}

}  // namespace
