#include "OrdinaryPageTools.h"

#include <QThread>

// A key pressed while the focus is in a frame no script of ours may enter
// (one that could not load shows the browser's error page) goes to that
// frame, and the reply says so and where the focus is after it: Tab leaves
// the frame for 搜索词, Escape stays there, Enter asks first in the scoped
// mode. A page that hands the focus to that frame on the keydown of Enter on
// 下一步 gets nothing pressed, the reply saying where the focus went; left
// alone, Enter on 下一步 presses it. A page that hands the focus from that
// frame to a second such frame while the card is open gets nothing pressed
// in either. Tab, a letter or Space in 搜索词 whose keydown hands the focus
// to that frame does nothing there, the reply saying where the focus went.
// The app's tools through
// ToolDispatcher::invoke, the real host and our extension in Debian's chromium.

namespace {

using namespace tooltest;

struct FocusRow {
    const char* name;
    const char* how;   // what the page does, as opaque-focus.html reads it
    const char* key;
    const char* said;  // how the reply begins
    const char* got;   // the page's lines afterwards: the keys it received, where its focus is, what ran
    bool asked = false;
    int cardMs = 0;    // how long the card stays open
};

void PrintTo(const FocusRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeOpaqueFocus : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<FocusRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeOpaqueFocus, AKeySaysWhereItWent)
{
    const FocusRow& row = GetParam();
    const Access mode = Access::scoped;
    const bool swap = std::string_view(row.how) == "swap";
    // The second frame takes the focus 4 s after the first, while the card is open.
    const QString controls = open(url(QStringLiteral("opaque-focus.html?ms=4000&how=") + QString::fromUtf8(row.how)), mode);
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    if (std::string_view(row.how) != "frame" && !swap) {
        // 下一步 takes the focus by Tab from 搜索词.
        call(QStringLiteral("chrome_click"), {{"id", controlId(controls, QStringLiteral("搜索词"))}}, mode);
        if (std::string_view(row.how) != "toframe")
            call(QStringLiteral("chrome_press_key"), {{"key", "Tab"}}, mode);
    }
    approvals.answers = {QStringLiteral("yes")};
    if (row.cardMs)
        approvals.onCard = [ms = row.cardMs] { QThread::msleep(ms); };
    const qsizetype cards = approvals.cards.size();
    QString reply;
    try {
        reply = call(QStringLiteral("chrome_press_key"), {{"key", QString::fromUtf8(row.key)}}, mode);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.said))) << reply.toStdString();
    const QString got = line(QStringLiteral("已收到：")) + QStringLiteral(" | ") + line(QStringLiteral("焦点：")) + QStringLiteral(" | ") +
                        line(QStringLiteral("已运行："));
    EXPECT_EQ(got.toStdString(), row.got) << reply.toStdString();
    ASSERT_EQ(approvals.cards.size() - cards, row.asked ? 1 : 0);
    if (row.asked)
        EXPECT_TRUE(approvals.cards.back().target.startsWith(u"无法确认该位置的内容：焦点位于扩展无法查看的框架中"))
            << approvals.cards.back().target.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ChromeOpaqueFocus,
    ::testing::Values(
        FocusRow{"tab_out_of_the_frame", "frame", "Tab",
                 "已在页面按下 Tab，按键送到了焦点所在的扩展无法查看的框架，之后焦点移到了文本框「搜索词」。",
                 "已收到：无 | 焦点：q | 已运行：无"},
        FocusRow{"escape_in_the_frame", "frame", "Escape",
                 "已在页面按下 Escape，按键送到了焦点所在的扩展无法查看的框架，之后焦点仍在扩展无法查看的框架中。",
                 "已收到：无 | 焦点：框架 | 已运行：无"},
        FocusRow{"enter_in_the_frame", "frame", "Enter",
                 "已在页面按下 Enter，按键送到了焦点所在的扩展无法查看的框架，之后焦点仍在扩展无法查看的框架中。",
                 "已收到：无 | 焦点：框架 | 已运行：无", true},
        FocusRow{"enter_handed_to_the_frame_on_its_keydown", "fromnext", "Enter",
                 "未按键生效：按下 Enter 时页面在按键途中把焦点移到了页面中的另一个框架，已拦截",
                 "已收到：Tab@q、Enter@next | 焦点：框架 | 已运行：无"},
        FocusRow{"enter_after_the_focus_went_to_another_such_frame", "swap", "Enter",
                 "未按键：检查之后页面把焦点从扩展无法查看的框架移到了页面中的另一个框架，没有按下 Enter。",
                 "已收到：无 | 焦点：框架2 | 已运行：无", true, 5000},
        FocusRow{"tab_handed_to_the_frame_on_its_keydown", "toframe", "Tab",
                 "未输入：按下 Tab 时焦点被页面从文本框「搜索词」移到了页面中的另一个框架，已拦截这次按键",
                 "已收到：Tab@q | 焦点：框架 | 已运行：无"},
        FocusRow{"a_letter_handed_to_the_frame_on_its_keydown", "toframe", "x",
                 "未输入：按下 x 时焦点被页面从文本框「搜索词」移到了页面中的另一个框架，已拦截这次按键",
                 "已收到：x@q | 焦点：框架 | 已运行：无"},
        FocusRow{"space_handed_to_the_frame_on_its_keydown", "toframe", "Space",
                 "未按键生效：按下 Space 时焦点或它触发的是页面中的另一个框架，已拦截",
                 "已收到： @q | 焦点：框架 | 已运行：无"},
        FocusRow{"enter_on_the_button", "", "Enter", "已在页面按下 Enter。",
                 "已收到：Tab@q、Enter@next | 焦点：next | 已运行：下一步"}),
    [](const testing::TestParamInfo<FocusRow>& info) { return std::string(info.param.name); });

}  // namespace
