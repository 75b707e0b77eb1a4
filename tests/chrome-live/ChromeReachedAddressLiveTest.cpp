#include "FramedPageTools.h"

// A public name that leads the browser to this machine: the app's own lookup
// says public, while chromium reaches 127.0.0.1 (rebound.test). The scoped
// mode judges the page and each frame by the address the browser connected
// to. The app's tools through ToolDispatcher::invoke, the real host and our
// extension in Debian's chromium.

namespace {

using namespace tooltest;

class ChromeReachedAddress : public livechrome::FramedPageTools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }

    // The page on this machine under a name the app resolves to a public address.
    QString rebound(const QString& name) const
    {
        return QStringLiteral("http://rebound.test:") + QString::number(pages.port()) + u'/' + name;
    }
};

TEST_F(ChromeReachedAddress, APublicNameTheBrowserReachedOnThisMachineAsksLikeTheAddressItself)
{
    const QString router = rebound(QStringLiteral("router.html"));
    // Opened: the name passes, the page the browser reached asks before the model gets it.
    approvals.answers = {QStringLiteral("no")};
    const QString refused = failure(QStringLiteral("chrome_navigate"), {{"url", router}}, Access::scoped);
    EXPECT_FALSE(refused.contains(u"router-secret-42")) << refused.toStdString();
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().action, QStringLiteral("在 Chrome 打开网页"));
    EXPECT_EQ(approvals.cards.front().target, router);
    // On it, a reading and a press ask, naming the page, and press nothing when declined.
    const struct {
        const char* name;
        QString tool;
        QJsonObject arguments;
        QString action;
    } steps[] = {
        {"read", QStringLiteral("chrome_read"), {}, QStringLiteral("读取当前 Chrome 网页")},
        {"press", QStringLiteral("chrome_click"), {{"x", 120}, {"y", 85}}, QStringLiteral("点击 Chrome 页面元素")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        approvals.cards.clear();
        approvals.answers = {QStringLiteral("no")};
        const QString answer = failure(step.tool, step.arguments, Access::scoped);
        EXPECT_FALSE(answer.contains(u"router-secret-42")) << answer.toStdString();
        ASSERT_EQ(approvals.cards.size(), 1);
        EXPECT_EQ(approvals.cards.front().action, step.action);
        EXPECT_EQ(approvals.cards.front().target, router);
    }
    approvals.cards.clear();
    EXPECT_EQ(line(QStringLiteral("重启次数：")), QStringLiteral("重启次数：0"));

    // Allowed once, the page serves the turn; the button still asks for what it does.
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_TRUE(call(QStringLiteral("chrome_read"), {}, Access::scoped).contains(u"router-secret-42"));
    EXPECT_EQ(approvals.cards.size(), 1);
    approvals.answers = {QStringLiteral("yes")};
    call(QStringLiteral("chrome_click"), {{"x", 120}, {"y", 85}}, Access::scoped);
    ASSERT_EQ(approvals.cards.size(), 2);
    EXPECT_TRUE(approvals.cards.back().target.startsWith(u"按钮「重启路由器」")) << approvals.cards.back().target.toStdString();
    EXPECT_EQ(line(QStringLiteral("重启次数：")), QStringLiteral("重启次数：1"));
}

TEST_F(ChromeReachedAddress, AFrameThatTheBrowserReachedOnThisMachineAsks)
{
    const QString router = rebound(QStringLiteral("router.html"));
    const QString page = url(QStringLiteral("local-frame.html?frame=")) + router;
    // Opened: the navigation gives nothing of the frame; the next step's look judges it.
    call(QStringLiteral("chrome_navigate"), {{"url", page}}, Access::scoped);
    EXPECT_TRUE(approvals.cards.isEmpty());
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    approvals.cards.clear();
    approvals.answers = {QStringLiteral("no")};
    const QString refused = failure(QStringLiteral("chrome_read"), {}, Access::scoped);
    EXPECT_FALSE(refused.contains(u"router-secret-42")) << refused.toStdString();
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().target, router + QStringLiteral("\n（页面 ") + page + QStringLiteral(" 中的框架）"));

    // The played public site and a frame of it ask nothing.
    approvals.cards.clear();
    const QString plain = url(QStringLiteral("local-frame.html?frame=")) + url(QStringLiteral("second.html"));
    call(QStringLiteral("chrome_navigate"), {{"url", plain}}, Access::scoped);
    call(QStringLiteral("chrome_read"), {}, Access::scoped);
    EXPECT_TRUE(approvals.cards.isEmpty()) << approvals.cards.front().target.toStdString();
}

}  // namespace
