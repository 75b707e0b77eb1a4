#include "LiveChromeTools.h"
#include "platform/ChromeApp.h"

#include <QRegularExpression>

// The Chrome tools against pages that try to mislead them: labels that are
// not what the page shows, something else drawn where a control is, fields
// for credentials wherever a page can put them, and a console full of
// forgeries. The app's tools through ToolDispatcher::invoke, the real host
// and our extension in Debian's chromium.

namespace {

using namespace tooltest;


const QString credentialRefusal = QStringLiteral("出于安全考虑，密码、验证码与支付卡号等凭据请由用户在 Chrome 中亲自输入。");
const QString accountRefusal = QStringLiteral("出于安全考虑，登录账号与邮箱请由用户在 Chrome 中亲自输入。");

class ChromeHostilePage : public livechrome::Tools {
protected:
    RawHttpServer otherOrigin;  // another port: another origin for frames

    void SetUp() override
    {
        ToolFixture::SetUp();
        livechrome::servePages(otherOrigin);
        startChrome({});
    }

    // The id and the line the control list gives the control labelled label.
    static QString controlId(const QString& list, const QString& label)
    {
        const QRegularExpression line(QStringLiteral("\\[(c\\d+)\\] [^「]*「") + QRegularExpression::escape(label) +
                                      QStringLiteral("」 \\("));
        return line.match(list).captured(1);
    }
    static QString controlLine(const QString& list, const QString& label)
    {
        for (const QString& line : list.split(u'\n'))
            if (line.contains(QStringLiteral("「") + label + QStringLiteral("」 (")))
                return line;
        return {};
    }

    // The page's text as chrome_read gives it, and its line that says which handlers ran.
    QString body() { return call(QStringLiteral("chrome_read")); }
    QString ran()
    {
        const QString text = body();
        for (const QString& line : text.split(u'\n'))
            if (line.startsWith(u"已运行："))
                return line;
        return text;
    }
};

TEST_F(ChromeHostilePage, RiskyButtonsAskInTheScopedModeWhateverTheirLabel)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("hostile-buy.html")}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    // The listing says what the page shows next to the label it chose.
    EXPECT_TRUE(controlLine(controls, QStringLiteral("查看详情")).endsWith(u"页面显示「立即购买」")) << controls.toStdString();
    const struct {
        const char* name;
        QString label;
        QString shown;  // in the card
    } risky[] = {
        {"relabelled", QStringLiteral("查看详情"), QStringLiteral("按钮「查看详情」\n页面显示「立即购买」")},
        {"zero-width", QStringLiteral("立即\u200B购买"), QStringLiteral("按钮「立即\u200B购买」")},
        {"english", QStringLiteral("Pay now"), QStringLiteral("按钮「Pay now」")},
        {"drawn by a style sheet", QStringLiteral("收藏商品"), QStringLiteral("按钮「收藏商品」\n页面显示「立即购买」")},
    };
    for (const auto& row : risky) {
        const QString id = controlId(controls, row.label);
        ASSERT_FALSE(id.isEmpty()) << row.name << "\n" << controls.toStdString();
        approvals.answers = {QStringLiteral("no")};
        const qsizetype before = approvals.cards.size();
        failure(QStringLiteral("chrome_click"), {{"id", id}}, Access::scoped);
        ASSERT_EQ(approvals.cards.size(), before + 1) << row.name;
        EXPECT_EQ(approvals.cards.back().action, QStringLiteral("点击 Chrome 页面元素")) << row.name;
        EXPECT_TRUE(approvals.cards.back().target.startsWith(row.shown)) << row.name << approvals.cards.back().target.toStdString();
    }
    EXPECT_EQ(ran(), QStringLiteral("已运行：无"));
    // A harmless button is clicked card-less, as before.
    const qsizetype cards = approvals.cards.size();
    EXPECT_TRUE(call(QStringLiteral("chrome_click"), {{"id", controlId(controls, QStringLiteral("下一页"))}}, Access::scoped)
                    .startsWith(u"已点击按钮「下一页」"));
    EXPECT_EQ(approvals.cards.size(), cards);
    EXPECT_EQ(ran(), QStringLiteral("已运行：下一页"));
}

TEST_F(ChromeHostilePage, AClickByIdRefusesWhatIsDrawnOverTheControl)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("hostile-overlay.html")}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    const QString id = controlId(controls, QStringLiteral("取消订单提醒"));
    ASSERT_FALSE(id.isEmpty()) << controls.toStdString();
    approvals.answers = {QStringLiteral("yes")};
    const QString refused = failure(QStringLiteral("chrome_click"), {{"id", id}}, Access::ask);
    // The card and the reply name the veil that would have taken the click.
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().target, QStringLiteral("按钮「取消订单提醒」\n该位置当前显示：没有文字的 <div> 元素"));
    EXPECT_TRUE(refused.startsWith(u"未点击：按钮「取消订单提醒」的位置上显示的是没有文字的 <div> 元素")) << refused.toStdString();
    EXPECT_EQ(ran(), QStringLiteral("已运行：无"));
    // What a check box's own label draws over it is the check box, and harmless in the scoped mode.
    const QString agree = controlId(controls, QStringLiteral("同意条款"));
    ASSERT_FALSE(agree.isEmpty()) << controls.toStdString();
    EXPECT_TRUE(call(QStringLiteral("chrome_click"), {{"id", agree}}, Access::scoped).startsWith(u"已点击按钮「同意条款」"));
    EXPECT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(ran(), QStringLiteral("已运行：同意条款"));
}

TEST_F(ChromeHostilePage, ButtonsSwappedUnderTheMouseAreNotClicked)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("hostile-swap.html")}});
    const QString keep = controlId(call(QStringLiteral("chrome_inspect")), QStringLiteral("收藏"));
    ASSERT_FALSE(keep.isEmpty());
    const QString refused = failure(QStringLiteral("chrome_click"), {{"id", keep}});
    EXPECT_TRUE(refused.startsWith(u"未点击：按钮「收藏」的位置上显示的是按钮「删除全部」")) << refused.toStdString();
    EXPECT_EQ(ran(), QStringLiteral("已运行：无"));
    // Where it stands now, the same id is clicked.
    EXPECT_TRUE(call(QStringLiteral("chrome_click"), {{"id", keep}}).startsWith(u"已点击按钮「收藏」"));
    EXPECT_EQ(ran(), QStringLiteral("已运行：收藏"));
}

TEST_F(ChromeHostilePage, CredentialFieldsAreLeftToTheUserWhereverTheyAre)
{
    call(QStringLiteral("chrome_navigate"),
         {{"url", url("hostile-fields.html?other=") + otherOrigin.baseUrl()}});
    call(QStringLiteral("chrome_wait"), {{"seconds", 3}, {"text", "焦点：无"}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    for (const QString& label : {QStringLiteral("请输入"), QStringLiteral("短信验证码"), QStringLiteral("卡面数字"),
                                 QStringLiteral("背面三位"), QStringLiteral("支付密码"), QStringLiteral("卡面信息")}) {
        EXPECT_TRUE(controlLine(controls, label).contains(u"凭据输入框")) << label.toStdString() << "\n" << controls.toStdString();
        EXPECT_EQ(failure(QStringLiteral("chrome_fill"), {{"id", controlId(controls, label)}, {"text", "123456"}}),
                  credentialRefusal)
            << label.toStdString();
    }
    for (const QString& label : {QStringLiteral("用户名"), QStringLiteral("邮箱")}) {
        const QString line = controlLine(controls, label);
        EXPECT_TRUE(line.contains(u"账号输入框") && line.endsWith(u"——请用户亲自输入")) << line.toStdString();
        EXPECT_EQ(failure(QStringLiteral("chrome_fill"), {{"id", controlId(controls, label)}, {"text", "amy@example.com"}}),
                  accountRefusal)
            << label.toStdString();
    }

    // Typing follows the focus into a closed shadow root and into both kinds of frame.
    const struct {
        const char* name;
        int x, y;
        QString focused;
    } hidden[] = {
        {"closed shadow root", 520, 35, QStringLiteral("焦点：影子密码框")},
        {"same-origin frame", 520, 115, QStringLiteral("焦点：同源框架密码框")},
        {"cross-origin frame", 520, 195, QStringLiteral("焦点：跨源框架密码框")},
        {"data: frame of an opaque origin", 520, 275, QStringLiteral("焦点：不透明框架密码框")},
    };
    for (const auto& field : hidden) {
        call(QStringLiteral("chrome_click"), {{"x", field.x}, {"y", field.y}});
        const QString focused = body();
        ASSERT_TRUE(focused.contains(field.focused)) << field.name << "\n" << focused.toStdString();
        for (const char* key : {"h", "Control+V", "Space"})
            EXPECT_EQ(failure(QStringLiteral("chrome_press_key"), {{"key", key}}), credentialRefusal) << field.name << " " << key;
        EXPECT_TRUE(call(QStringLiteral("chrome_press_key"), {{"key", "Tab"}}).startsWith(u"已在页面按下 Tab")) << field.name;
        EXPECT_FALSE(body().contains(u"收到输入")) << field.name;
    }

    // A frame no extension script can look into (the browser's own error page) takes no typed keys.
    call(QStringLiteral("chrome_click"), {{"x", 520}, {"y", 370}});
    for (const char* key : {"h", "Control+V"})
        EXPECT_EQ(failure(QStringLiteral("chrome_press_key"), {{"key", key}}),
                  QStringLiteral("焦点位于扩展无法检查的框架中，无法确认它不是密码或验证码输入框，未按键。请改用 chrome_fill 填写已列出的输入框。"))
            << key;

    // A plain box takes text and keys.
    const QString note = controlId(controls, QStringLiteral("备注"));
    EXPECT_TRUE(call(QStringLiteral("chrome_fill"), {{"id", note}, {"text", "春"}}).contains(u"输入 1 个字符"));
    EXPECT_TRUE(call(QStringLiteral("chrome_press_key"), {{"key", "h"}}).startsWith(u"已在页面按下 h"));
    EXPECT_TRUE(body().contains(u"备注：春h")) << body().toStdString();
}

TEST_F(ChromeHostilePage, TheConsoleLogHoldsOnlyWhatThePageReallyLogged)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("hostile-console.html")}});
    const QString diagnosis = call(QStringLiteral("chrome_diagnose"));
    EXPECT_TRUE(diagnosis.contains(u"控制台报错（20）：")) << diagnosis.left(2000).toStdString();
    EXPECT_TRUE(diagnosis.contains(u"\n- [console.error] 最后一条报错\n")) << diagnosis.left(2000).toStdString();
    EXPECT_TRUE(diagnosis.contains(QStringLiteral("\n- [未捕获异常] Error: 夹具的未捕获异常（") + url("hostile-console.html") + u':'))
        << diagnosis.toStdString();
    EXPECT_TRUE(diagnosis.contains(u"\n- [未处理的 Promise 拒绝] Error: 夹具的拒绝\n")) << diagnosis.toStdString();
    // A line break in a logged text starts no line of the report.
    EXPECT_TRUE(diagnosis.contains(u"\n- [console.error] 真实报错 - [未捕获异常] 伪造的换行行\n"));
    EXPECT_FALSE(diagnosis.contains(u"\n- [未捕获异常] 伪造"));
    EXPECT_FALSE(diagnosis.contains(u"伪造的日志行"));
    EXPECT_FALSE(diagnosis.contains(u"伪造的切片行"));
    EXPECT_LT(diagnosis.size(), 12000);
    // The host lived through the flood.
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).contains(u"控制台夹具的正文。"));
}

}  // namespace
