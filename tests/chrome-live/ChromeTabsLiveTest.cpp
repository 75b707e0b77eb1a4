#include "LiveChromeTools.h"
#include "support/EventPump.h"
#include "platform/ChromeApp.h"

#include <QRegularExpression>
#include <QTimer>

// The Chrome tools' tab binding and bridge in Debian's chromium: the app's
// tools through ToolDispatcher::invoke, the real host and our extension, and
// fixture pages on 127.0.0.1.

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
    call(QStringLiteral("chrome_navigate"), {{"url", url("index.html")}});
    const QStringList after = tabAddresses();
    EXPECT_EQ(after.size(), 3) << after.join(u' ').toStdString();
    EXPECT_EQ(after.first(), url("second.html"));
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
    const QString opened = call(QStringLiteral("chrome_navigate"), {{"url", url("second.html")}}, GetParam().mode);
    EXPECT_TRUE(opened.contains(u"标题：夹具第二页")) << opened.toStdString();
    if (!GetParam().asks) {
        EXPECT_TRUE(approvals.cards.isEmpty());
        return;
    }
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().action, QStringLiteral("在 Chrome 打开网页"));
    EXPECT_EQ(approvals.cards.front().target, url("second.html"));
}

INSTANTIATE_TEST_SUITE_P(Modes, ChromePrivateAddress,
                         ::testing::Values(CardRow{"ask", Access::ask, true}, CardRow{"scoped", Access::scoped, true},
                                           CardRow{"full", Access::full, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
