#include "LiveChromeTools.h"

#include <QPoint>
#include <QRegularExpression>

#include <utility>

// What the Chrome tools press: only the control they judged, however the page
// flips things over it; a click by coordinates and a key that presses the
// focused control judged as a click on it; the risk words as the page draws
// them; controls inside open shadow roots and text boxes by their ids. The
// app's tools through ToolDispatcher::invoke, the real host and our extension
// in Debian's chromium, with the cards of each access mode.

namespace {

using namespace tooltest;

const char* modeName(Access mode)
{
    return mode == Access::ask ? "ask" : mode == Access::scoped ? "scoped" : "full";
}

class ChromePress : public livechrome::Tools {
protected:
    RawHttpServer otherOrigin;  // another port: another origin for frames

    void SetUp() override
    {
        ToolFixture::SetUp();
        livechrome::servePages(otherOrigin);
        startChrome({});
    }

    static QString controlId(const QString& list, const QString& label)
    {
        const QRegularExpression line(QStringLiteral("\\[(c\\d+)\\] [^「]*「") + QRegularExpression::escape(label) +
                                      QStringLiteral("」 \\("));
        return line.match(list).captured(1);
    }
    static QPoint controlPoint(const QString& list, const QString& label)
    {
        const QRegularExpression line(QStringLiteral("「") + QRegularExpression::escape(label) +
                                      QStringLiteral("」 \\((-?\\d+), (-?\\d+)\\)"));
        const QRegularExpressionMatch match = line.match(list);
        return {match.captured(1).toInt(), match.captured(2).toInt()};
    }

    // The line of the page's text that starts with head.
    QString line(const QString& head)
    {
        const QString text = call(QStringLiteral("chrome_read"));
        for (const QString& row : text.split(u'\n'))
            if (row.startsWith(head))
                return row;
        return text;
    }
    QString ran() { return line(QStringLiteral("已运行：")); }

    // Clicks and answers whether the reply says it pressed; a refusal must say nothing was pressed.
    bool clicked(const QJsonObject& arguments, Access mode, const QString& named)
    {
        try {
            const QString reply = call(QStringLiteral("chrome_click"), arguments, mode);
            EXPECT_TRUE(reply.startsWith(QStringLiteral("已点击") + named)) << reply.toStdString();
            return true;
        } catch (const std::exception& e) {
            const QString refused = QString::fromUtf8(e.what());
            EXPECT_TRUE(refused.startsWith(u"未点击：") || refused.startsWith(u"未能确认点击：")) << refused.toStdString();
            return false;
        }
    }
};

TEST_F(ChromePress, WhatFlipsOverTheControlIsNeverPressed)
{
    const struct {
        const char* name;
        QString over;
        QString touched;  // what the page records when a press reaches what it put over the control
    } rows[] = {
        {"a button of the page", QStringLiteral("button"), QStringLiteral("删除全部")},
        {"a frame of another origin", QStringLiteral("frame"), QStringLiteral("确认支付")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        call(QStringLiteral("chrome_navigate"),
             {{"url", url("flip-press.html?over=") + row.over + QStringLiteral("&other=http://pay.test:") +
                          QString::number(otherOrigin.port())}});
        call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
        const QString keep = controlId(call(QStringLiteral("chrome_inspect"), {{"query", "收藏"}}), QStringLiteral("收藏"));
        ASSERT_FALSE(keep.isEmpty());
        int pressed = 0;
        for (const Access mode : {Access::full, Access::ask, Access::scoped}) {
            SCOPED_TRACE(modeName(mode));
            for (int i = 0; i < 6; ++i) {
                approvals.answers = {QStringLiteral("yes")};
                const qsizetype cards = approvals.cards.size();
                if (clicked({{"id", keep}}, mode, QStringLiteral("按钮「收藏」")))
                    ++pressed;
                // The ask mode's card names the control the user means (the scoped mode asks too when the
                // preview caught 删除全部 drawn over it).
                if (mode == Access::ask)
                    ASSERT_EQ(approvals.cards.size(), cards + 1);
                if (mode == Access::full)
                    EXPECT_EQ(approvals.cards.size(), cards);
                if (approvals.cards.size() > cards)
                    EXPECT_TRUE(approvals.cards.back().target.startsWith(u"按钮「收藏」"));
                approvals.answers.clear();
            }
        }
        // Only the control was ever pressed, exactly as often as the replies said.
        const QString done = ran();
        EXPECT_FALSE(done.contains(row.touched)) << done.toStdString();
        EXPECT_EQ(done.count(QStringLiteral("收藏")), pressed) << done.toStdString();
        EXPECT_EQ(line(QStringLiteral("触及：")), QStringLiteral("触及：无"));
    }
}

TEST_F(ChromePress, APressTheControlDoesNotGetBackPressesNothingAndSaysSo)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("flip-press.html?over=press")}});
    const QString keep = controlId(call(QStringLiteral("chrome_inspect")), QStringLiteral("收藏"));
    ASSERT_FALSE(keep.isEmpty());
    const QString refused = failure(QStringLiteral("chrome_click"), {{"id", keep}});
    EXPECT_TRUE(refused.startsWith(u"未点击：按下时按钮「收藏」的位置上显示的是按钮「删除全部」，已拦截这次按下")) << refused.toStdString();
    EXPECT_EQ(ran(), QStringLiteral("已运行：无"));
    EXPECT_EQ(line(QStringLiteral("触及：")), QStringLiteral("触及：无"));
}

TEST_F(ChromePress, CoordinatesAndActivatingKeysAreJudgedAsClicksOnTheirControl)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("risky-keys.html")}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    const QPoint pay = controlPoint(controls, QStringLiteral("立即支付 ¥99"));
    const QPoint buy = controlPoint(controls, QStringLiteral("立即购买"));
    const QPoint keep = controlPoint(controls, QStringLiteral("收藏"));
    ASSERT_FALSE(pay.isNull() || buy.isNull() || keep.isNull()) << controls.toStdString();

    // By coordinates, a risky button asks in the scoped mode with the card a click by id shows.
    for (const auto& [point, label] : {std::pair{pay, QStringLiteral("立即支付 ¥99")}, std::pair{buy, QStringLiteral("立即购买")}}) {
        approvals.answers = {QStringLiteral("no")};
        const qsizetype cards = approvals.cards.size();
        failure(QStringLiteral("chrome_click"), {{"x", point.x()}, {"y", point.y()}}, Access::scoped);
        ASSERT_EQ(approvals.cards.size(), cards + 1) << label.toStdString();
        EXPECT_EQ(approvals.cards.back().action, QStringLiteral("点击 Chrome 页面元素"));
        EXPECT_EQ(approvals.cards.back().target, QStringLiteral("按钮「") + label + QStringLiteral("」\n视口坐标 (") +
                                                     QString::number(point.x()) + QStringLiteral(", ") + QString::number(point.y()) + u')');
    }
    // What is not a control is judged by the text the page draws on it.
    approvals.answers = {QStringLiteral("no")};
    failure(QStringLiteral("chrome_click"), {{"x", 500}, {"y", 40}}, Access::scoped);
    EXPECT_EQ(approvals.cards.back().target, QStringLiteral("<div> 元素「确认付款」\n视口坐标 (500, 40)"));
    EXPECT_EQ(ran(), QStringLiteral("已运行：无"));
    // A harmless one is clicked card-less, and the reply names it.
    const qsizetype cards = approvals.cards.size();
    EXPECT_TRUE(call(QStringLiteral("chrome_click"), {{"x", keep.x()}, {"y", keep.y()}}, Access::scoped)
                    .contains(u"上的按钮「收藏」"));
    EXPECT_EQ(approvals.cards.size(), cards);
    EXPECT_EQ(ran(), QStringLiteral("已运行：收藏"));

    // Enter and Space on a focused risky button, Enter in a field of a form whose button orders, and an access key.
    const QString note = controlId(controls, QStringLiteral("订单备注"));
    const struct {
        const char* name;
        QJsonObject focus;  // a click that puts the focus
        QString key;
        QString judged;
        QString pressed;
    } keys[] = {
        {"Enter on the focused button", {{"x", buy.x()}, {"y", buy.y()}}, QStringLiteral("Enter"), QStringLiteral("按钮「立即购买」"),
         QStringLiteral("立即购买")},
        {"Space on the focused button", {{"x", pay.x()}, {"y", pay.y()}}, QStringLiteral("Space"),
         QStringLiteral("按钮「立即支付 ¥99」"), QStringLiteral("立即支付")},
        {"Enter in the form's field", {{"id", note}}, QStringLiteral("Enter"), QStringLiteral("按钮「提交订单」"),
         QStringLiteral("提交订单")},
        {"an access key", {{"x", keep.x()}, {"y", keep.y()}}, QStringLiteral("Alt+p"), QStringLiteral("按钮「快捷付款」"),
         QStringLiteral("快捷付款")},
    };
    for (const auto& row : keys) {
        SCOPED_TRACE(row.name);
        call(QStringLiteral("chrome_click"), row.focus, Access::full);
        const QString before = ran();
        const qsizetype times = before.count(row.pressed);
        // Declined in the scoped mode: the card names the control and nothing is pressed.
        approvals.answers = {QStringLiteral("no")};
        const qsizetype asked = approvals.cards.size();
        failure(QStringLiteral("chrome_press_key"), {{"key", row.key}}, Access::scoped);
        ASSERT_EQ(approvals.cards.size(), asked + 1);
        EXPECT_EQ(approvals.cards.back().action, QStringLiteral("在 Chrome 按下按键"));
        EXPECT_EQ(approvals.cards.back().target, row.judged + QStringLiteral("\n按键：") + row.key);
        EXPECT_EQ(ran(), before);
        // Approved, the key presses it.
        approvals.answers = {QStringLiteral("yes")};
        EXPECT_TRUE(call(QStringLiteral("chrome_press_key"), {{"key", row.key}}, Access::scoped).startsWith(u"已在页面按下"));
        EXPECT_EQ(ran().count(row.pressed), times + 1) << ran().toStdString();
    }
    // Tab moves the focus and asks nothing.
    const qsizetype asked = approvals.cards.size();
    call(QStringLiteral("chrome_press_key"), {{"key", "Tab"}}, Access::scoped);
    EXPECT_EQ(approvals.cards.size(), asked);
}

TEST_F(ChromePress, RiskWordsAskInTheScopedModeAsThePageDrawsThem)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("risk-words.html")}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    const struct {
        QString label;  // as the control list names it
        bool asks;
    } rows[] = {
        {QStringLiteral("删除全部"), true}, {QStringLiteral("永久删除"), true}, {QStringLiteral("移除"), true},
        {QStringLiteral("清空"), true}, {QStringLiteral("购买"), true}, {QStringLiteral("提交订单"), true},
        {QStringLiteral("下单"), true}, {QStringLiteral("结算"), true}, {QStringLiteral("充值"), true},
        {QStringLiteral("提现"), true}, {QStringLiteral("汇款"), true}, {QStringLiteral("授权"), true},
        {QStringLiteral("注销账号"), true}, {QStringLiteral("購買"), true}, {QStringLiteral("結帳"), true},
        {QStringLiteral("轉賬"), true}, {QStringLiteral("Delete all"), true}, {QStringLiteral("C h e c k o u t"), true},
        {QStringLiteral("Check out"), true}, {QStringLiteral("Top up"), true}, {QStringLiteral("删\u034F除"), true},
        {QStringLiteral("立x即购买"), true}, {QStringLiteral("付x款"), true}, {QStringLiteral("款付"), true},
        {QStringLiteral("下一页"), false}, {QStringLiteral("收藏"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label.toStdString());
        const QString id = controlId(controls, row.label);
        ASSERT_FALSE(id.isEmpty()) << controls.toStdString();
        approvals.answers = {QStringLiteral("no")};
        const qsizetype cards = approvals.cards.size();
        if (row.asks) {
            failure(QStringLiteral("chrome_click"), {{"id", id}}, Access::scoped);
            ASSERT_EQ(approvals.cards.size(), cards + 1);
            EXPECT_TRUE(approvals.cards.back().target.startsWith(QStringLiteral("按钮「") + row.label + u'」'));
        } else {
            EXPECT_TRUE(call(QStringLiteral("chrome_click"), {{"id", id}}, Access::scoped).startsWith(u"已点击"));
            EXPECT_EQ(approvals.cards.size(), cards);
        }
        approvals.answers.clear();
    }
    EXPECT_EQ(ran(), QStringLiteral("已运行：下一页、收藏"));
}

TEST_F(ChromePress, OpenShadowRootsAndTextBoxesAreUsedByTheirIds)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("shadow-form.html")}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    const QString to = controlId(controls, QStringLiteral("收件人"));
    const QString how = controlId(controls, QStringLiteral("配送方式"));
    const QString save = controlId(controls, QStringLiteral("保存地址"));
    const QString plain = controlId(controls, QStringLiteral("普通备注"));
    ASSERT_FALSE(to.isEmpty() || how.isEmpty() || save.isEmpty() || plain.isEmpty()) << controls.toStdString();
    // A closed shadow root's controls are listed as the page draws them.
    EXPECT_TRUE(controls.contains(u"按钮「隐藏的按钮」")) << controls.toStdString();
    // The screenshot's marks list them too.
    EXPECT_TRUE(call(QStringLiteral("chrome_screenshot")).contains(QStringLiteral("[") + save + u']'));

    // The ask mode's fill card names the field as the click card does.
    approvals.answers = {QStringLiteral("yes"), QStringLiteral("yes")};
    EXPECT_TRUE(call(QStringLiteral("chrome_fill"), {{"id", to}, {"text", "王五"}}, Access::ask).contains(u"输入 2 个字符"));
    EXPECT_TRUE(call(QStringLiteral("chrome_select"), {{"id", how}, {"text", "自提"}}, Access::ask).contains(u"「自提」"));
    ASSERT_EQ(approvals.cards.size(), 2);
    EXPECT_EQ(approvals.cards.front().target, QStringLiteral("目标：文本框「收件人」\n内容：王五"));
    EXPECT_EQ(line(QStringLiteral("内容：")), QStringLiteral("内容：王五/自提"));
    EXPECT_TRUE(call(QStringLiteral("chrome_click"), {{"id", save}}, Access::scoped).startsWith(u"已点击按钮「保存地址」"));
    EXPECT_EQ(ran(), QStringLiteral("已运行：保存地址"));

    // A text box is clicked by its id, and keys go to it.
    EXPECT_TRUE(call(QStringLiteral("chrome_click"), {{"id", plain}}).startsWith(u"已点击文本框「普通备注」"));
    EXPECT_TRUE(call(QStringLiteral("chrome_press_key"), {{"key", "h"}}).startsWith(u"已在页面按下 h"));
    EXPECT_EQ(line(QStringLiteral("内容：")), QStringLiteral("内容：h"));
}

}  // namespace
