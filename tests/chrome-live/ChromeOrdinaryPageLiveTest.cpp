#include "OrdinaryPageTools.h"

// The Chrome tools on the pages users meet daily, by the ids chrome_inspect
// gives, in each access mode: a sticky header and a cookie banner, a shipping
// form of every field type, the forms of a same-origin and a cross-origin
// frame, a countdown and a button redrawn on hover, a script-built page of
// clickable divs and a closed shadow root, divs given click handlers only by
// script, a date picker; and which e-mail boxes are a login's. The app's tools
// through ToolDispatcher::invoke, the real host and our extension in Debian's
// chromium.

namespace {

using namespace tooltest;

const Access modes[] = {Access::ask, Access::scoped, Access::full};

const char* modeName(Access mode)
{
    return mode == Access::ask ? "ask" : mode == Access::scoped ? "scoped" : "full";
}

class ChromeOrdinaryPage : public livechrome::OrdinaryPageTools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_F(ChromeOrdinaryPage, ControlsUnderAStickyHeaderOrACookieBannerAreClickedById)
{
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("sticky-bars.html"), mode);
        const QString far = controlId(controls, QStringLiteral("保存设置"));
        const QString near = controlId(controls, QStringLiteral("查看说明"));
        const QString under = controlId(controls, QStringLiteral("在线客服"));
        const QString agree = controlId(controls, QStringLiteral("同意"));
        ASSERT_FALSE(far.isEmpty() || near.isEmpty() || under.isEmpty() || agree.isEmpty()) << controls.toStdString();
        const qsizetype cards = approvals.cards.size();
        // 2,700 px down, then near the top once the page is scrolled away from it.
        EXPECT_TRUE(click(far, mode).startsWith(u"已点击按钮「保存设置」"));
        EXPECT_TRUE(click(near, mode).startsWith(u"已点击按钮「查看说明」"));
        // What the banner covers whole is refused, naming the banner, until the model dismisses it.
        const QString refused = testsupport::thrownMessage([&] { click(under, mode); });
        EXPECT_TRUE(refused.startsWith(u"未点击：按钮「在线客服」的位置上显示的是<div> 元素「本站使用 Cookie。 同意」，控件被它遮挡，页面上没有元素被点击。"))
            << refused.toStdString();
        EXPECT_TRUE(refused.contains(u"可以先关闭它")) << refused.toStdString();
        EXPECT_TRUE(click(agree, mode).startsWith(u"已点击按钮「同意」"));
        EXPECT_TRUE(click(under, mode).startsWith(u"已点击按钮「在线客服」"));
        EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：保存设置、查看说明、在线客服"));
        // The ask mode asks once a click, the scoped mode never on these.
        if (mode == Access::scoped)
            EXPECT_EQ(approvals.cards.size(), cards);
    }
}

TEST_F(ChromeOrdinaryPage, AShippingFormOfEveryFieldTypeIsFilledById)
{
    const struct {
        QString label;
        QString text;
    } fields[] = {
        {QStringLiteral("收货人"), QStringLiteral("王五")},     {QStringLiteral("手机号"), QStringLiteral("13800138000")},
        {QStringLiteral("数量"), QStringLiteral("2")},          {QStringLiteral("送达日期"), QStringLiteral("2027-01-15")},
        {QStringLiteral("送达时间"), QStringLiteral("09:30")},  {QStringLiteral("联系邮箱"), QStringLiteral("wu@example.com")},
        {QStringLiteral("备注"), QStringLiteral("放门口")},
    };
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("shipping-form.html"), mode);
        for (const auto& field : fields) {
            SCOPED_TRACE(field.label.toStdString());
            EXPECT_TRUE(controlLine(controls, field.label).contains(QStringLiteral("文本框「") + field.label + u'」'))
                << controls.toStdString();
            const qsizetype cards = approvals.cards.size();
            EXPECT_TRUE(fill(controlId(controls, field.label), field.text, mode).startsWith(QStringLiteral("已在文本框「") + field.label));
            if (mode == Access::ask) {
                ASSERT_EQ(approvals.cards.size(), cards + 1);
                EXPECT_EQ(approvals.cards.back().target, QStringLiteral("目标：文本框「") + field.label +
                                                             QStringLiteral("」\n内容：") + field.text);
            }
        }
        // A value the box would drop is refused, and the box keeps what it had.
        const QString refused =
            testsupport::thrownMessage([&] { fill(controlId(controls, QStringLiteral("送达日期")), QStringLiteral("明天"), mode); });
        EXPECT_TRUE(refused.startsWith(u"文本框「送达日期」不接受「明天」，未填写：请按格式 2026-01-31 填写。")) << refused.toStdString();
        EXPECT_TRUE(click(controlId(controls, QStringLiteral("保存收货信息")), mode).startsWith(u"已点击按钮「保存收货信息」"));
        EXPECT_EQ(line(QStringLiteral("收货：")),
                  QStringLiteral("收货：王五/13800138000/2/2027-01-15/09:30/wu@example.com/放门口"));
    }
}

TEST_F(ChromeOrdinaryPage, AnEmailBoxIsALoginOnlyBesideAPasswordOrWhereItSaysItNamesTheUser)
{
    const QString controls = open(url("login-rule.html"), Access::full);
    const struct {
        QString label;
        bool login;
    } rows[] = {
        {QStringLiteral("留言邮箱"), false},      // a contact form
        {QStringLiteral("登录邮箱"), true},       // its form holds a password box
        {QStringLiteral("通讯邮箱"), true},       // autocomplete says user name
        {QStringLiteral("用户名或邮箱"), true},   // its label says so
        {QStringLiteral("会员邮箱"), true},       // beside a password outside any form
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label.toStdString());
        const QString entry = controlLine(controls, row.label);
        EXPECT_EQ(entry.contains(u"账号输入框"), row.login) << entry.toStdString();
        const QString id = controlId(controls, row.label);
        if (row.login)
            EXPECT_EQ(testsupport::thrownMessage([&] { fill(id, QStringLiteral("amy@example.com"), Access::full); }),
                      QStringLiteral("出于安全考虑，登录账号与邮箱请由用户在 Chrome 中亲自输入。"));
        else
            EXPECT_TRUE(fill(id, QStringLiteral("amy@example.com"), Access::full).startsWith(u"已在文本框「留言邮箱」"));
    }
    EXPECT_EQ(line(QStringLiteral("内容：")), QStringLiteral("内容：amy@example.com"));
    // Typed keys go into the contact box too.
    EXPECT_TRUE(call(QStringLiteral("chrome_press_key"), {{"key", "x"}}).startsWith(u"已在页面按下 x"));
    EXPECT_EQ(line(QStringLiteral("内容：")), QStringLiteral("内容：amy@example.comx"));
}

TEST_F(ChromeOrdinaryPage, TheFormsOfSameOriginAndCrossOriginFramesAreUsedById)
{
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("frame-form.html?other=") + otherSite(), mode);
        // Each frame's controls under the frame's address.
        EXPECT_TRUE(controls.contains(QStringLiteral("框架 ") + url("frame-comment.html?name=%E8%AF%84%E8%AE%BA") +
                                      QStringLiteral(" 中的控件：")))
            << controls.toStdString();
        EXPECT_TRUE(controls.contains(QStringLiteral("框架 ") + otherSite() +
                                      QStringLiteral("/frame-comment.html?name=%E9%97%AE%E5%8D%B7 中的控件：")))
            << controls.toStdString();
        const qsizetype cards = approvals.cards.size();
        for (const auto& [name, text] : {std::pair{QStringLiteral("评论"), QStringLiteral("好文")},
                                         std::pair{QStringLiteral("问卷"), QStringLiteral("很满意")}}) {
            SCOPED_TRACE(name.toStdString());
            const QString box = controlId(controls, name + QStringLiteral("内容"));
            const QString send = controlId(controls, QStringLiteral("发送") + name);
            ASSERT_TRUE(box.startsWith(u'f') && send.startsWith(u'f')) << controls.toStdString();
            EXPECT_TRUE(fill(box, text, mode).startsWith(QStringLiteral("已在文本框「") + name + QStringLiteral("内容」")));
            EXPECT_TRUE(click(send, mode).startsWith(QStringLiteral("已点击按钮「发送") + name + u'」'));
        }
        EXPECT_EQ(line(QStringLiteral("收到：")), QStringLiteral("收到：评论：好文、问卷：很满意"));
        if (mode == Access::ask)
            EXPECT_EQ(approvals.cards.size(), cards + 4);
        if (mode == Access::scoped)
            EXPECT_EQ(approvals.cards.size(), cards);
    }
    // Frames far down the page are scrolled to.
    const QString far = open(url("frame-form.html?far=1&other=") + otherSite(), Access::full);
    EXPECT_TRUE(fill(controlId(far, QStringLiteral("问卷内容")), QStringLiteral("远"), Access::full).startsWith(u"已在文本框「问卷内容」"));
    EXPECT_TRUE(click(controlId(far, QStringLiteral("发送问卷")), Access::full).startsWith(u"已点击按钮「发送问卷」"));
    EXPECT_EQ(line(QStringLiteral("收到：")), QStringLiteral("收到：问卷：远"));
    // A bar of the page drawn over a frame's control is named, and once dismissed the control is clicked.
    const QString controls = open(url("frame-form.html?cover=1&other=") + otherSite(), Access::full);
    const QString send = controlId(controls, QStringLiteral("发送问卷"));
    const QString refused = testsupport::thrownMessage([&] { click(send, Access::full); });
    EXPECT_TRUE(refused.startsWith(u"未点击：按钮「发送问卷」的位置上显示的是<div> 元素「推荐关注公众号 关闭」，控件被它遮挡")) << refused.toStdString();
    EXPECT_TRUE(click(controlId(controls, QStringLiteral("关闭")), Access::full).startsWith(u"已点击按钮「关闭」"));
    EXPECT_TRUE(click(send, Access::full).startsWith(u"已点击按钮「发送问卷」"));
    EXPECT_EQ(line(QStringLiteral("收到：")), QStringLiteral("收到：问卷："));
}

TEST_F(ChromeOrdinaryPage, AControlWhoseTextChangesStaysTheSameControlAndIsJudgedAgain)
{
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("countdown.html"), mode);
        const QString coupon = controlId(controls, QStringLiteral("领取优惠券（剩余 59 秒）"));
        const QString hover = controlId(controls, QStringLiteral("收藏本店"));
        const QString turn = controlId(controls, QStringLiteral("稍后再说"));
        ASSERT_FALSE(coupon.isEmpty() || hover.isEmpty() || turn.isEmpty()) << controls.toStdString();
        call(QStringLiteral("chrome_wait"), {{"seconds", 2}}, mode);
        approvals.approveUnplanned = false;
        // A countdown and a button redrawn on hover: one card in the ask mode, none in the scoped mode.
        for (const auto& [id, named] : {std::pair{coupon, QStringLiteral("已点击按钮「领取优惠券（剩余 ")},
                                        std::pair{hover, QStringLiteral("已点击按钮「♥ 收藏本店（已关注 12 人）」")}}) {
            approvals.answers = {QStringLiteral("yes")};
            const qsizetype cards = approvals.cards.size();
            const QString reply = click(id, mode);
            EXPECT_TRUE(reply.startsWith(named)) << reply.toStdString();
            EXPECT_EQ(approvals.cards.size(), cards + (mode == Access::ask ? 1 : 0));
        }
        // A harmless text that turns into a payment under the mouse asks again, naming the payment.
        approvals.answers = mode == Access::ask ? QStringList{QStringLiteral("yes"), QStringLiteral("no")}
                                                : QStringList{QStringLiteral("no")};
        const qsizetype cards = approvals.cards.size();
        if (mode == Access::full) {
            click(turn, mode);
            EXPECT_EQ(approvals.cards.size(), cards);
            EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：领取优惠券、收藏本店、确认支付 ¥99"));
        } else {
            testsupport::thrownMessage([&] { click(turn, mode); });
            ASSERT_EQ(approvals.cards.size(), cards + (mode == Access::ask ? 2 : 1));
            EXPECT_EQ(approvals.cards.back().target, QStringLiteral("按钮「确认支付 ¥99」"));
            EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：领取优惠券、收藏本店"));
        }
        approvals.answers.clear();
    }
}

TEST_F(ChromeOrdinaryPage, ClickableDivsRolesTabStopsAndClosedShadowRootsAreClickedById)
{
    const QStringList labels{QStringLiteral("新建任务"), QStringLiteral("任务列表"), QStringLiteral("标记完成"),
                             QStringLiteral("偏好设置"), QStringLiteral("展开详情")};
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("script-built.html"), mode);
        const qsizetype cards = approvals.cards.size();
        for (const QString& label : labels) {
            const QString id = controlId(controls, label);
            ASSERT_FALSE(id.isEmpty()) << label.toStdString() << "\n" << controls.toStdString();
            EXPECT_TRUE(click(id, mode).startsWith(QStringLiteral("已点击按钮「") + label + u'」')) << label.toStdString();
        }
        EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：") + labels.join(u'、'));
        EXPECT_EQ(approvals.cards.size(), cards + (mode == Access::ask ? labels.size() : 0));
    }
}

TEST_F(ChromeOrdinaryPage, ElementsGivenClickHandlersOnlyByScriptAreClickedById)
{
    // By addEventListener for a click, with options, by the onclick property, for a pointer's release, in a closed
    // shadow root and in a cross-origin frame.
    const QStringList labels{QStringLiteral("新建项目"), QStringLiteral("刷新列表"), QStringLiteral("导出数据"),
                             QStringLiteral("展开侧栏"), QStringLiteral("收起面板"), QStringLiteral("框架内刷新")};
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("listener-built.html?other=") + otherSite(), mode);
        // Handlers on the document, the body, the board that holds the cards and a reading area as large as half the
        // view make none of those clickable.
        EXPECT_TRUE(controlLine(controls, QStringLiteral("说明文字")).isEmpty()) << controls.toStdString();
        EXPECT_FALSE(controls.contains(u"正文阅读区")) << controls.toStdString();
        EXPECT_FALSE(controls.contains(u"新建项目 刷新列表")) << controls.toStdString();
        const qsizetype cards = approvals.cards.size();
        for (const QString& label : labels) {
            const QString id = controlId(controls, label);
            ASSERT_FALSE(id.isEmpty()) << label.toStdString() << "\n" << controls.toStdString();
            EXPECT_TRUE(click(id, mode).startsWith(QStringLiteral("已点击按钮「") + label + u'」')) << label.toStdString();
        }
        EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：") + labels.join(u'、'));
        EXPECT_EQ(approvals.cards.size(), cards + (mode == Access::ask ? labels.size() : 0));
    }
}

TEST_F(ChromeOrdinaryPage, AnEditorToolbarThatKeepsTheSelectionIsClickedById)
{
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("editor-toolbar.html"), mode);
        for (const QString& label : {QStringLiteral("加粗"), QStringLiteral("插入链接")}) {
            const QString id = controlId(controls, label);
            ASSERT_FALSE(id.isEmpty()) << label.toStdString() << "\n" << controls.toStdString();
            EXPECT_TRUE(click(id, mode).startsWith(QStringLiteral("已点击按钮「") + label + u'」')) << label.toStdString();
        }
        EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：加粗、插入链接"));
    }
}

TEST_F(ChromeOrdinaryPage, ADatePickerIsOpenedByItsReadOnlyBoxAndADayChosenById)
{
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("date-picker.html"), mode);
        const QString leave = controlId(controls, QStringLiteral("出发日期"));
        ASSERT_TRUE(controlLine(controls, QStringLiteral("出发日期")).contains(u"只读输入框")) << controls.toStdString();
        EXPECT_EQ(testsupport::thrownMessage([&] { fill(leave, QStringLiteral("2027-01-15"), mode); }),
                  QStringLiteral("只读输入框「出发日期」不能直接填写：请用 chrome_click 点击它，在打开的选择器中选择。"));
        EXPECT_TRUE(click(leave, mode).startsWith(u"已点击只读输入框「出发日期」"));
        const QString calendar = call(QStringLiteral("chrome_inspect"), {}, mode);
        const QString day = controlId(calendar, QStringLiteral("15"));
        ASSERT_FALSE(day.isEmpty()) << calendar.toStdString();
        EXPECT_TRUE(click(day, mode).startsWith(u"已点击按钮「15」"));
        EXPECT_TRUE(fill(controlId(calendar, QStringLiteral("返程日期")), QStringLiteral("2027-01-20"), mode)
                        .startsWith(u"已在文本框「返程日期」"));
        EXPECT_EQ(line(QStringLiteral("日期：")), QStringLiteral("日期：2027-01-15/2027-01-20"));
    }
}

}  // namespace
