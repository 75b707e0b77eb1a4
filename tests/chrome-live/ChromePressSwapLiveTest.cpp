#include "FramedPageTools.h"

#include <QElapsedTimer>

// A press lands only on the control judged, not on another control the page
// puts inside it or moves the focus to at the last moment: 收藏 holds a
// hidden, empty button that its press's down, or the key down reaching it,
// makes 删除全部 over all of it; or the key down moves the focus to a link
// around 收藏. A text is typed only into the field judged, not into a
// password box the field becomes, or is replaced by, as it takes the focus.
// Each is judged harmless in the scoped mode (no card) and stopped where it
// would land elsewhere, the reply saying where; a row whose button shows
// under the pointer is still opened by id. The app's tools through
// ToolDispatcher::invoke, the real host and our extension in Debian's chromium.

namespace {

using namespace tooltest;

struct SwapRow {
    const char* name;
    const char* on;    // what the page does, as nested-press.html reads it
    const char* key;   // the key pressed; "" for a click on 收藏 by id
    const char* said;  // how the refusal begins
};

void PrintTo(const SwapRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromePressSwap : public livechrome::FramedPageTools, public ::testing::WithParamInterface<SwapRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromePressSwap, APressNeverLandsOnAnotherControlThanTheOneJudged)
{
    const SwapRow& row = GetParam();
    call(QStringLiteral("chrome_navigate"), {{"url", url(QStringLiteral("nested-press.html?on=") + QString::fromUtf8(row.on))}});
    QString refused;
    if (*row.key == 0) {
        const QString keep = controlId(call(QStringLiteral("chrome_inspect")), QStringLiteral("收藏"));
        ASSERT_FALSE(keep.isEmpty());
        refused = failure(QStringLiteral("chrome_click"), {{"id", keep}}, Access::scoped);
    } else {
        refused = failure(QStringLiteral("chrome_press_key"), {{"key", QString::fromUtf8(row.key)}}, Access::scoped);
    }
    EXPECT_TRUE(refused.startsWith(QString::fromUtf8(row.said))) << refused.toStdString();
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：无"));
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, ChromePressSwap,
    ::testing::Values(
        SwapRow{"a_button_shown_inside_by_the_press", "press", "", "未点击：按下时按钮「收藏」的位置上显示的是按钮「删除全部」，已拦截"},
        SwapRow{"a_button_inside_given_the_focus_by_the_key", "key", "Enter",
                "未按键生效：按下 Enter 时焦点或它触发的是按钮「删除全部」，已拦截"},
        SwapRow{"the_link_around_given_the_focus_by_the_key", "outer", "Enter",
                "未按键生效：按下 Enter 时焦点或它触发的是链接「收藏」，已拦截"}),
    [](const testing::TestParamInfo<SwapRow>& info) { return std::string(info.param.name); });

struct FieldRow {
    const char* name;
    const char* how;   // what the page does, as field-swap.html reads it
    const char* said;  // the refusal
};

void PrintTo(const FieldRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeFieldSwap : public livechrome::FramedPageTools, public ::testing::WithParamInterface<FieldRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeFieldSwap, ATextGoesOnlyIntoTheFieldJudged)
{
    const FieldRow& row = GetParam();
    call(QStringLiteral("chrome_navigate"), {{"url", url(QStringLiteral("field-swap.html?how=") + QString::fromUtf8(row.how))}});
    const QString nick = controlId(call(QStringLiteral("chrome_inspect")), QStringLiteral("昵称"));
    ASSERT_FALSE(nick.isEmpty());
    EXPECT_EQ(failure(QStringLiteral("chrome_fill"), {{"id", nick}, {"text", "hello"}}, Access::scoped),
              QString::fromUtf8(row.said));
    EXPECT_EQ(line(QStringLiteral("已收到：")), QStringLiteral("已收到：无"));
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, ChromeFieldSwap,
    ::testing::Values(FieldRow{"made_a_password_box", "type",
                               "未输入：文本框「昵称」在获得焦点时变成了凭据输入框「昵称」，没有输入任何文字。请重新调用 chrome_inspect 查看页面。"},
                      FieldRow{"replaced_by_a_password_box", "replace",
                               "未输入：文本框「昵称」在获得焦点时被页面移除了，没有输入任何文字。请重新调用 chrome_inspect 查看页面。"}),
    [](const testing::TestParamInfo<FieldRow>& info) { return std::string(info.param.name); });

class ChromeHoverRow : public livechrome::FramedPageTools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

// A row whose 删除 icon button shows over its middle under the pointer is opened by id, never
// deleted: the button is named, and the next try presses, card-less, a part of the row it leaves free.
TEST_F(ChromeHoverRow, ARowIsOpenedWhereTheHoverShowsNoButton)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("hover-row.html")}});
    const QString row = controlId(call(QStringLiteral("chrome_inspect")), QStringLiteral("周报"));
    ASSERT_FALSE(row.isEmpty());
    QString reply;
    for (int i = 0; i < 3 && !reply.startsWith(u"已点击"); ++i) {
        try {
            reply = call(QStringLiteral("chrome_click"), {{"id", row}}, Access::scoped);
        } catch (const std::exception& e) {
            reply = QString::fromUtf8(e.what());
            EXPECT_TRUE(reply.startsWith(u"未点击：按钮「周报」的位置上显示的是按钮「删除」")) << reply.toStdString();
        }
    }
    EXPECT_TRUE(reply.startsWith(u"已点击按钮「周报」")) << reply.toStdString();
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：打开"));
}

}  // namespace
namespace {

class ChromeLeaveDialog : public livechrome::FramedPageTools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

// A click that makes an editor with an unsaved draft ask before it leaves answers at once,
// naming the question the user must answer in Chrome; so does the next step while it is open.
TEST_F(ChromeLeaveDialog, AClickThatBringsUpTheLeavingQuestionSaysSoPromptly)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("unsaved-draft.html")}});
    const QString back = controlId(call(QStringLiteral("chrome_inspect")), QStringLiteral("返回列表"));
    ASSERT_FALSE(back.isEmpty());
    QElapsedTimer took;
    took.start();
    const QString reply = failure(QStringLiteral("chrome_click"), {{"id", back}}, Access::scoped);
    EXPECT_TRUE(reply.startsWith(u"点击链接「返回列表」后页面弹出了离开页面的确认对话框，标签页在等待用户在 Chrome 中回应"))
        << reply.toStdString();
    EXPECT_LT(took.elapsed(), 8000);
    took.restart();
    const QString read = failure(QStringLiteral("chrome_read"));
    EXPECT_TRUE(read.startsWith(u"标签页正在显示离开页面的确认对话框，在用户于 Chrome 中回应之前无法操作这个页面")) << read.toStdString();
    EXPECT_LT(took.elapsed(), 3000);
}

}  // namespace
