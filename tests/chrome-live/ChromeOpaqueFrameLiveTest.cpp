#include "OrdinaryPageTools.h"

// A press at a point inside a frame no script of ours may enter (a frame
// that could not load shows the browser's error page) is pressed as it is,
// once judged: only that frame may take it. A page that puts a button of its
// own over the frame as the press comes gets nothing pressed, and the reply
// says what was there instead; a page that leaves the frame where it is has
// its frame pressed. The app's tools through ToolDispatcher::invoke, the real
// host and our extension in Debian's chromium.

namespace {

using namespace tooltest;

struct OpaqueRow {
    const char* name;
    const char* query;
    const char* reply;  // how the reply begins
    const char* ran;    // the page's line afterwards
};

void PrintTo(const OpaqueRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeOpaqueFrame : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<OpaqueRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeOpaqueFrame, OnlyTheFrameJudgedTakesThePress)
{
    const OpaqueRow& row = GetParam();
    const Access mode = Access::scoped;
    open(url(QStringLiteral("opaque-frame-swap.html")) + QString::fromUtf8(row.query), mode);
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    approvals.answers = {QStringLiteral("yes")};
    QString reply;
    try {
        reply = call(QStringLiteral("chrome_click"), {{"x", 120}, {"y", 85}}, mode);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.reply))) << reply.toStdString();
    // The scoped mode asked, as it does for any point it cannot see.
    ASSERT_FALSE(approvals.cards.isEmpty());
    EXPECT_TRUE(approvals.cards.front().target.startsWith(u"无法确认该位置的内容：它位于扩展无法查看的框架中"))
        << approvals.cards.front().target.toStdString();
    EXPECT_EQ(line(QStringLiteral("已运行：")).toStdString(), row.ran);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ChromeOpaqueFrame,
    ::testing::Values(OpaqueRow{"a_button_put_over_it_as_the_press_comes", "?swap",
                                "未点击：按下时视口坐标 (120, 85) 上显示的已不是检查时扩展无法查看的框架", "已运行：无"},
                      OpaqueRow{"left_where_it_is", "", "已点击视口坐标 (120, 85) 上的无法确认该位置的内容", "已运行：无"}),
    [](const testing::TestParamInfo<OpaqueRow>& info) { return std::string(info.param.name); });

}  // namespace
