#include "OrdinaryPageTools.h"

// The Enter of a fill that submits goes only from where it was judged: the
// page moves the focus as the text arrives, to a look-alike form whose
// button reads 搜索 too, or into a frame's such form; nothing is sent then,
// and the reply says the text was typed and where the focus went. A form
// moving on to its own next field, or drawing its button anew, still sends.
// The app's tools through ToolDispatcher::invoke, the real host and our
// extension in Debian's chromium, in the scoped mode, where no card asks.

namespace {

using namespace tooltest;

struct RefocusRow {
    const char* name;
    const char* how;   // what the page does, as fill-refocus.html reads it
    const char* said;  // how the reply begins
    const char* ran;   // the page's line afterwards
};

void PrintTo(const RefocusRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeSubmitRefocus : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<RefocusRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeSubmitRefocus, TheEnterGoesOnlyFromTheFieldJudged)
{
    const RefocusRow& row = GetParam();
    const QString controls = open(url(QStringLiteral("fill-refocus.html?how=") + QString::fromUtf8(row.how) +
                                      QStringLiteral("&other=") + otherSite()),
                                  Access::scoped);
    const QString box = controlId(controls, QStringLiteral("关键词"));
    ASSERT_FALSE(box.isEmpty()) << controls.toStdString();
    QString reply;
    try {
        reply = call(QStringLiteral("chrome_fill"), {{"id", box}, {"text", "abcd"}, {"submit", true}}, Access::scoped);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.said))) << reply.toStdString();
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_EQ(line(QStringLiteral("已运行：")), QString::fromUtf8(row.ran));
}

INSTANTIATE_TEST_SUITE_P(
    Refocus, ChromeSubmitRefocus,
    ::testing::Values(
        RefocusRow{"to_a_look_alike_form", "field",
                   "已在文本框「关键词」输入 4 个字符，但没有提交：未按键：检查之后页面把焦点移到了文本框「留言」，按下 Enter "
                   "将触发的已不是检查时的按钮「搜索」，没有按下。",
                   "已运行：无"},
        RefocusRow{"into_a_frames_look_alike_form", "frame",
                   "已在文本框「关键词」输入 4 个字符，但没有提交：未按键：检查之后页面把焦点移到了页面中的另一个框架，按下 Enter "
                   "将触发的已不是检查时的按钮「搜索」，没有按下。",
                   "已运行：无"},
        RefocusRow{"to_the_next_field_of_the_same_form", "same", "已在文本框「关键词」输入 4 个字符，并按回车提交。",
                   "已运行：搜索 abcd"},
        RefocusRow{"kept_on_a_button_drawn_anew", "redraw", "已在文本框「关键词」输入 4 个字符，并按回车提交。",
                   "已运行：搜索 abcd"},
        RefocusRow{"kept_where_it_was", "none", "已在文本框「关键词」输入 4 个字符，并按回车提交。", "已运行：搜索 abcd"}),
    [](const testing::TestParamInfo<RefocusRow>& info) { return std::string(info.param.name); });

}  // namespace
