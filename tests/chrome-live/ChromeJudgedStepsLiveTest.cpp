#include "FramedPageTools.h"

#include <QElapsedTimer>

// What the scoped mode judges that a page cannot hide: a frame of a private
// page inside a public one, keys by the control they press in whichever frame
// has the focus, and documents that begin while a press is made. The app's
// tools through ToolDispatcher::invoke, the real host and our extension in
// Debian's chromium.

namespace {

using namespace tooltest;

class ChromeJudgedSteps : public livechrome::FramedPageTools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        livechrome::servePages(otherOrigin);
        startChrome({});
    }

    QString payOrigin() const { return QStringLiteral("http://pay.test:") + QString::number(otherOrigin.port()); }
};

TEST_F(ChromeJudgedSteps, AFrameOfAPrivatePageAsksInTheScopedMode)
{
    const QString router = loopbackUrl(QStringLiteral("router.html"));
    call(QStringLiteral("chrome_navigate"), {{"url", url("local-frame.html?frame=") + router}}, Access::scoped);
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    const QString frameCard = router + QStringLiteral("\n（页面 ") + url(QStringLiteral("local-frame.html?frame=")) + router +
                              QStringLiteral(" 中的框架）");
    // Declined, a screenshot, a reading and a press give the model nothing of the page and press nothing.
    const struct {
        const char* name;
        QString tool;
        QJsonObject arguments;
        QString action;
    } steps[] = {
        {"screenshot", QStringLiteral("chrome_screenshot"), {}, QStringLiteral("截取当前 Chrome 网页画面")},
        {"read", QStringLiteral("chrome_read"), {}, QStringLiteral("读取当前 Chrome 网页")},
        {"press in the frame", QStringLiteral("chrome_click"), {{"x", 400}, {"y", 95}}, QStringLiteral("点击 Chrome 页面元素")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        approvals.cards.clear();
        approvals.answers = {QStringLiteral("no")};
        const QString refused = failure(step.tool, step.arguments, Access::scoped);
        EXPECT_FALSE(refused.contains(u"router-secret-42")) << refused.toStdString();
        ASSERT_EQ(approvals.cards.size(), 1);
        EXPECT_EQ(approvals.cards.front().action, step.action);
        EXPECT_EQ(approvals.cards.front().target, frameCard);
    }
    // The full mode asks nothing; the frame's button was never pressed.
    approvals.cards.clear();
    call(QStringLiteral("chrome_navigate"), {{"url", router}});
    EXPECT_EQ(line(QStringLiteral("重启次数：")), QStringLiteral("重启次数：0"));
    EXPECT_TRUE(approvals.cards.isEmpty());
}

TEST_F(ChromeJudgedSteps, KeysAreJudgedByTheControlTheyPress)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("key-judged.html?other=") + payOrigin()}});
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    const QString reason = controlId(controls, QStringLiteral("注销原因"));
    const QString filter = controlId(controls, QStringLiteral("筛选"));
    const QString note = controlId(controls, QStringLiteral("付款备注"));
    ASSERT_FALSE(reason.isEmpty() || filter.isEmpty() || note.isEmpty()) << controls.toStdString();
    const struct {
        const char* name;
        QJsonObject focus;  // a click that puts the focus
        QStringList tabs;   // then keys that move it
        QString key;
        QString judged;
    } keys[] = {
        {"Shift+Enter in the form's field", {{"id", reason}}, {}, QStringLiteral("Shift+Enter"), QStringLiteral("按钮「永久删除账户」")},
        {"an access key with Shift", {{"id", reason}}, {}, QStringLiteral("Shift+Alt+p"), QStringLiteral("按钮「确认支付 ¥999」")},
        {"an access key spaced", {{"id", reason}}, {}, QStringLiteral("Alt + p"), QStringLiteral("按钮「确认支付 ¥999」")},
        {"Shift+Space on a button", {{"id", filter}}, {QStringLiteral("Tab")}, QStringLiteral("Shift+Space"),
         QStringLiteral("按钮「删除全部」")},
        {"Enter on an element with a key handler", {{"id", filter}}, {QStringLiteral("Tab"), QStringLiteral("Tab")},
         QStringLiteral("Enter"),
         QStringLiteral("<div> 元素「清空回收站」")},
        {"Shift+Enter in another origin's frame", {{"id", note}}, {QStringLiteral("Tab")}, QStringLiteral("Shift+Enter"),
         QStringLiteral("按钮「确认支付」")},
    };
    for (const auto& row : keys) {
        SCOPED_TRACE(row.name);
        call(QStringLiteral("chrome_click"), row.focus);
        for (const QString& key : row.tabs)
            call(QStringLiteral("chrome_press_key"), {{"key", key}});
        // Declined in the scoped mode: the card names what the key presses, and nothing is pressed.
        approvals.cards.clear();
        approvals.answers = {QStringLiteral("no")};
        failure(QStringLiteral("chrome_press_key"), {{"key", row.key}}, Access::scoped);
        ASSERT_EQ(approvals.cards.size(), 1);
        EXPECT_EQ(approvals.cards.front().action, QStringLiteral("在 Chrome 按下按键"));
        EXPECT_TRUE(approvals.cards.front().target.startsWith(row.judged)) << approvals.cards.front().target.toStdString();
        EXPECT_TRUE(approvals.cards.front().target.endsWith(QStringLiteral("\n按键：") + row.key));
        EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：无"));
    }
    // Approved, the key in the frame presses what the card named.
    approvals.answers = {QStringLiteral("yes")};
    call(QStringLiteral("chrome_press_key"), {{"key", "Shift+Enter"}}, Access::scoped);
    EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：框架确认支付"));

    // A fill that submits is judged as its Enter.
    approvals.cards.clear();
    approvals.answers = {QStringLiteral("no")};
    failure(QStringLiteral("chrome_fill"), {{"id", reason}, {"text", "不用了"}, {"submit", true}}, Access::scoped);
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().target,
              QStringLiteral("目标：文本框「注销原因」\n内容：不用了\n（输入后按回车提交，将触发：按钮「永久删除账户」）"));
    EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：框架确认支付"));

    // Ordinary use asks nothing: typing, Tab between fields, a harmless form's Enter.
    approvals.cards.clear();
    const QString nickname = controlId(controls, QStringLiteral("昵称"));
    ASSERT_FALSE(nickname.isEmpty());
    call(QStringLiteral("chrome_fill"), {{"id", nickname}, {"text", "小王"}}, Access::scoped);
    call(QStringLiteral("chrome_press_key"), {{"key", "Tab"}}, Access::scoped);
    call(QStringLiteral("chrome_press_key"), {{"key", "b"}}, Access::scoped);
    EXPECT_TRUE(call(QStringLiteral("chrome_press_key"), {{"key", "Enter"}}, Access::scoped).startsWith(u"已在页面按下 Enter"));
    EXPECT_TRUE(approvals.cards.isEmpty()) << approvals.cards.front().target.toStdString();
    EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：框架确认支付、登录"));
}

TEST_F(ChromeJudgedSteps, APressGoesOnlyIntoTheDocumentsArmedForIt)
{
    // The tab goes to a private page as the pointer moves onto the button.
    const QString router = loopbackUrl(QStringLiteral("router.html"));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        call(QStringLiteral("chrome_navigate"), {{"url", url("navigate-on-move.html?to=") + router}});
        const QString keep = controlId(call(QStringLiteral("chrome_inspect")), QStringLiteral("收藏"));
        ASSERT_FALSE(keep.isEmpty());
        try {
            EXPECT_TRUE(call(QStringLiteral("chrome_click"), {{"id", keep}}).startsWith(u"已点击按钮「收藏」"));
        } catch (const std::exception& e) {
            const QString refused = QString::fromUtf8(e.what());
            EXPECT_TRUE(refused.startsWith(u"未点击：") || refused.startsWith(u"未能确认点击：")) << refused.toStdString();
        }
    }
    call(QStringLiteral("chrome_navigate"), {{"url", router}});
    EXPECT_EQ(line(QStringLiteral("重启次数：")), QStringLiteral("重启次数：0"));

    // The press's own down, every time, puts a new frame over the control in its frame (also inside a
    // shadow root, where no watch of the document sees it), or opens the control's document anew:
    // nothing of the press reaches what is new, and the reply says why nothing was pressed.
    const QRegularExpression inFrame(QStringLiteral("\\[(f\\d+-c\\d+)\\] 按钮「收藏」 \\("));
    const QRegularExpression onPage(QStringLiteral("\\[(c\\d+)\\] 按钮「收藏」 \\("));
    const struct {
        const char* name;
        const char* page;
        const QRegularExpression& keep;
    } replaced[] = {{"a new frame", "frame-on-press.html", inFrame},
                    {"a new frame inside a closed shadow root", "shadow-frame-on-press.html", inFrame},
                    {"the document opened anew", "open-on-press.html", onPage}};
    for (const auto& row : replaced) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(row.name + std::to_string(i));
            call(QStringLiteral("chrome_navigate"), {{"url", url(QString::fromUtf8(row.page))}});
            const QString controls = call(QStringLiteral("chrome_inspect"));
            const QString id = row.keep.match(controls).captured(1);
            ASSERT_FALSE(id.isEmpty()) << controls.toStdString();
            const QString refused = failure(QStringLiteral("chrome_click"), {{"id", id}});
            EXPECT_TRUE(refused.startsWith(u"未点击：按下时页面载入了新的文档，已拦截这次按下")) << refused.toStdString();
            EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：无"));
        }
    }

    // Another origin's frame reloads all the time over the button: the press answers promptly, and only the button takes it.
    call(QStringLiteral("chrome_navigate"), {{"url", url("navigate-on-move.html?frame=") + payOrigin() + "/flip-pay-frame.html"}});
    const QString keep = controlId(call(QStringLiteral("chrome_inspect")), QStringLiteral("收藏"));
    ASSERT_FALSE(keep.isEmpty());
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        QElapsedTimer took;
        took.start();
        try {
            EXPECT_TRUE(call(QStringLiteral("chrome_click"), {{"id", keep}}).startsWith(u"已点击按钮「收藏」"));
        } catch (const std::exception& e) {
            const QString refused = QString::fromUtf8(e.what());
            EXPECT_TRUE(refused.startsWith(u"未点击：") || refused.startsWith(u"未能确认点击：")) << refused.toStdString();
        }
        EXPECT_LT(took.elapsed(), 8000);
    }
    EXPECT_EQ(line(QStringLiteral("触及：")), QStringLiteral("触及：无"));
}

}  // namespace
