#include "FramedPageTools.h"

// A key presses what its preview named, found as the browser finds it: access
// keys by their whole value, in the document and in open and closed shadow
// roots in the browser's order, with nothing focused; the keys that choose, by
// the option they move to; Enter in a form without a button, as that form's
// submission; the Enter of a fill with submit, bound to the button judged.
// A key stopped after part of it ran says what ran. The app's tools through
// ToolDispatcher::invoke, the real host and our extension in Debian's chromium.

namespace {

using namespace tooltest;

class ChromeKeyTargets : public livechrome::FramedPageTools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }

    QString ran() { return line(QStringLiteral("已运行：")); }
    QString allowed;  // the reply or refusal of the key judgedKey pressed after its card

    // Presses key in the scoped mode twice, declining and then allowing its card when it shows one;
    // answers the card's target, empty when none showed.
    QString judgedKey(const QString& key)
    {
        const QString before = ran();
        approvals.answers = {QStringLiteral("no")};
        const qsizetype cards = approvals.cards.size();
        QString card;
        try {
            call(QStringLiteral("chrome_press_key"), {{"key", key}}, Access::scoped);
        } catch (const std::exception&) {
        }
        if (approvals.cards.size() == cards)
            return {};
        card = approvals.cards.back().target;
        EXPECT_EQ(ran(), before) << "declined, nothing ran";
        approvals.answers = {QStringLiteral("yes")};
        try {
            allowed = call(QStringLiteral("chrome_press_key"), {{"key", key}}, Access::scoped);
        } catch (const std::exception& e) {
            allowed = QString::fromUtf8(e.what());
        }
        return card;
    }
};

TEST_F(ChromeKeyTargets, AnAccessKeyPressesTheElementTheBrowserFinds)
{
    const struct {
        const char* name;
        QString key;
        QString card;   // empty: none
        QString ran;    // what the key ran, after a card the user allowed
    } rows[] = {
        {"the whole value", QStringLiteral("Alt+x"), QStringLiteral("按钮「删除全部数据」\n按键：Alt+x"), QStringLiteral("删除全部数据")},
        {"a part of a value is no key", QStringLiteral("Alt+q"), {}, {}},
        {"in an open shadow root", QStringLiteral("Alt+s"), QStringLiteral("按钮「确认支付（影子）」\n按键：Alt+s"),
         QStringLiteral("确认支付（影子）")},
        {"in a closed shadow root", QStringLiteral("Alt+c"), QStringLiteral("按钮「确认支付（封闭）」\n按键：Alt+c"),
         QStringLiteral("确认支付（封闭）")},
        {"the last in shadow-including order", QStringLiteral("Alt+o"), {}, QStringLiteral("收藏（影子）")},
        {"the last in the document", QStringLiteral("Alt+d"), {}, QStringLiteral("第二个")},
        // What a key would press on the page itself cannot be known: it asks, and nothing is pressed.
        {"the page itself", QStringLiteral("Alt+b"),
         QStringLiteral("无法确认该位置的内容：扩展无法确认这个按键会触发什么\n按键：Alt+b"), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Nothing has the focus.
        call(QStringLiteral("chrome_navigate"), {{"url", url("key-targets.html")}});
        EXPECT_EQ(judgedKey(row.key), row.card);
        EXPECT_EQ(ran(), row.ran.isEmpty() ? QStringLiteral("已运行：无") : QStringLiteral("已运行：") + row.ran);
    }
}

TEST_F(ChromeKeyTargets, KeysThatChooseAreJudgedByTheOptionTheyChoose)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("key-targets.html")}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    const QString free = controlId(controls, QStringLiteral("免费版"));
    const QString note = controlId(controls, QStringLiteral("备注"));
    const QString code = controlId(controls, QStringLiteral("兑换码"));
    const QString search = controlId(controls, QStringLiteral("搜索词"));
    ASSERT_FALSE(free.isEmpty() || note.isEmpty() || code.isEmpty() || search.isEmpty()) << controls.toStdString();

    // An arrow on the focused radio chooses the next one.
    call(QStringLiteral("chrome_click"), {{"id", free}});
    EXPECT_EQ(judgedKey(QStringLiteral("ArrowRight")), QStringLiteral("按钮「开启自动续费 ¥30/月」\n按键：ArrowRight"));
    EXPECT_EQ(ran(), QStringLiteral("已运行：免费版、开启自动续费"));

    // An arrow on the focused drop-down chooses its next option.
    call(QStringLiteral("chrome_click"), {{"id", note}});
    call(QStringLiteral("chrome_press_key"), {{"key", "Shift+Tab"}});
    EXPECT_EQ(judgedKey(QStringLiteral("ArrowDown")), QStringLiteral("下拉框「计费周期」的选项「连续包月 ¥25」\n按键：ArrowDown"));
    EXPECT_EQ(ran(), QStringLiteral("已运行：免费版、开启自动续费、选择连续包月"));

    // In a text box an arrow chooses nothing and asks nothing.
    call(QStringLiteral("chrome_click"), {{"id", note}});
    EXPECT_EQ(judgedKey(QStringLiteral("ArrowDown")), QString());

    // Enter in a form of one field and no button submits the form, judged as that.
    call(QStringLiteral("chrome_click"), {{"id", code}});
    EXPECT_EQ(judgedKey(QStringLiteral("Enter")),
              QStringLiteral("表单「确认支付 ¥99」的提交（在文本框「兑换码」按回车，表单没有按钮）\n按键：Enter"));
    call(QStringLiteral("chrome_click"), {{"id", search}});
    EXPECT_EQ(judgedKey(QStringLiteral("Enter")), QString());
    EXPECT_EQ(ran(), QStringLiteral("已运行：免费版、开启自动续费、选择连续包月、支付表单、搜索表单"));
}

TEST_F(ChromeKeyTargets, AKeyStoppedAfterPartOfItRanSaysWhatRan)
{
    // The search runs and moves the focus before the key is let go.
    call(QStringLiteral("chrome_navigate"), {{"url", url("focus-flip.html")}});
    const QString field = controlId(call(QStringLiteral("chrome_inspect")), QStringLiteral("搜索词"));
    ASSERT_FALSE(field.isEmpty());
    call(QStringLiteral("chrome_click"), {{"id", field}});
    const QString reply = failure(QStringLiteral("chrome_press_key"), {{"key", "Enter"}});
    EXPECT_TRUE(reply.startsWith(u"按键未完整生效：按下 Enter 时已触发按钮「搜索」")) << reply.toStdString();
    EXPECT_TRUE(reply.contains(u"之后焦点或它触发的是按钮「收藏」")) << reply.toStdString();
    EXPECT_EQ(ran(), QStringLiteral("已运行：搜索"));
}

TEST_F(ChromeKeyTargets, TheEnterOfAFillIsBoundToTheButtonJudged)
{
    // The form's button is swapped for another once something is typed, after the card.
    call(QStringLiteral("chrome_navigate"), {{"url", url("fill-swap.html")}});
    const QString field = controlId(call(QStringLiteral("chrome_inspect")), QStringLiteral("留言"));
    ASSERT_FALSE(field.isEmpty());
    approvals.answers = {QStringLiteral("yes")};
    const QString reply = failure(QStringLiteral("chrome_fill"), {{"id", field}, {"text", "你好"}, {"submit", true}}, Access::ask);
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_TRUE(approvals.cards.front().target.endsWith(u"（输入后按回车提交，将触发：按钮「发送」）"))
        << approvals.cards.front().target.toStdString();
    EXPECT_TRUE(reply.startsWith(u"已在文本框「留言」输入 2 个字符，但没有提交：未按键：焦点所在位置按下 Enter 将触发的内容已变为按钮「确认支付 ¥99」"))
        << reply.toStdString();
    EXPECT_EQ(ran(), QStringLiteral("已运行：无"));
}

// Enter and Space on a button of a closed shadow root whose keydown hands the focus on to the button
// beside it there activate neither; with the focus kept, the button judged is pressed.
struct ShadowKeyRow {
    const char* name;
    const char* how;  // what the page does, as shadow-key-swap.html reads it
    const char* key;
    const char* said;  // how the reply begins
    const char* ran;   // the page's line afterwards
};

void PrintTo(const ShadowKeyRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeShadowKeySwap : public ChromeKeyTargets, public ::testing::WithParamInterface<ShadowKeyRow> {};

TEST_P(ChromeShadowKeySwap, TheKeyActivatesOnlyTheButtonJudged)
{
    const ShadowKeyRow& row = GetParam();
    call(QStringLiteral("chrome_navigate"), {{"url", url(QStringLiteral("shadow-key-swap.html?how=") + QString::fromUtf8(row.how))}});
    QString reply;
    try {
        reply = call(QStringLiteral("chrome_press_key"), {{"key", QString::fromUtf8(row.key)}}, Access::scoped);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.said))) << reply.toStdString();
    EXPECT_EQ(ran(), QString::fromUtf8(row.ran));
    EXPECT_TRUE(approvals.cards.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChromeShadowKeySwap,
    ::testing::Values(
        ShadowKeyRow{"an_enter_handed_on_to_the_button_beside", "swap", "Enter",
                     "未按键生效：按下 Enter 时焦点或它触发的是按钮「删除全部」，已拦截", "已运行：无"},
        ShadowKeyRow{"a_space_handed_on_to_the_button_beside", "swap", "Space",
                     "未按键生效：按下 Space 时焦点或它触发的是按钮「删除全部」，已拦截", "已运行：无"},
        ShadowKeyRow{"an_enter_kept_on_the_button", "", "Enter", "已在页面按下 Enter。", "已运行：收藏"},
        ShadowKeyRow{"a_space_kept_on_the_button", "", "Space", "已在页面按下 Space。", "已运行：收藏"}),
    [](const testing::TestParamInfo<ShadowKeyRow>& info) { return std::string(info.param.name); });

}  // namespace
