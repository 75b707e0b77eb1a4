#include "OrdinaryPageTools.h"

// A control clicked in a frame, over which a frame no script of ours may
// enter (one that could not load shows the browser's error page) is moved
// as the press shows or a moment after (ms; the later ones after the
// control was checked and before the press, as this machine runs): moved
// by the frame's own page, it takes nothing, the press lands on 收藏 or is
// refused before it lands; moved by the page around the frame, the press
// lands on 收藏, is refused, or the reply says that the frame at the point
// took it; moved there while the press is armed, after every check inside
// the frame, it is refused before the press. Never is a press that went
// elsewhere reported as 收藏's. The app's
// tools through ToolDispatcher::invoke, the real host and our extension in
// Debian's chromium.

namespace {

using namespace tooltest;

struct CoverRow {
    const char* name;
    const char* in;  // whose page moves the frame over 收藏: "frame" or "top" ("armed": top, as the press is
                     // armed; "armedbar": a bar of top's own then)
    int ms;
    const char* said = nullptr;  // how the reply begins, where that is known
};

void PrintTo(const CoverRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeOpaqueCover : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<CoverRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeOpaqueCover, APressIsNeverSaidToLandWhereItDidNot)
{
    const CoverRow& row = GetParam();
    const Access mode = Access::scoped;
    const QString page = url(QStringLiteral("opaque-cover.html?in=%1&ms=%2&from=%3")
                                 .arg(QString::fromUtf8(row.in))
                                 .arg(row.ms)
                                 .arg(otherSite() + QStringLiteral("/opaque-cover-frame.html")));
    open(page, mode);
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    const QString controls = call(QStringLiteral("chrome_inspect"), {}, mode);
    const QString keep = controlId(controls, QStringLiteral("收藏"));
    ASSERT_FALSE(keep.isEmpty()) << controls.toStdString();
    approvals.answers = {QStringLiteral("yes")};
    QString reply;
    try {
        reply = click(keep, mode);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    const std::string said = reply.toStdString();
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    const std::string ran = line(QStringLiteral("已运行：")).toStdString();
    if (row.said) {
        EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.said))) << said;
        EXPECT_EQ(ran, "已运行：无") << said;
        return;
    }
    if (reply.startsWith(u"已点击")) {
        EXPECT_TRUE(reply.startsWith(u"已点击按钮「收藏」")) << said;
        EXPECT_EQ(ran, "已运行：收藏") << said;
        return;
    }
    EXPECT_TRUE(reply.startsWith(u"未")) << said;
    EXPECT_EQ(ran, "已运行：无") << said;
    // A press that left the watched frames is named where it went.
    if (reply.startsWith(u"未能确认点击"))
        EXPECT_TRUE(reply.startsWith(u"未能确认点击：按下位置上是扩展无法查看的框架")) << said;
    // In the frame's own page, a frame moved over 收藏 is no place a press can go.
    if (std::string_view(row.in) == "frame")
        EXPECT_FALSE(reply.startsWith(u"未能确认点击")) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ChromeOpaqueCover,
    ::testing::Values(CoverRow{"moved_by_the_frames_page_at_once", "frame", 0},
                      CoverRow{"moved_by_the_frames_page_after_340_ms", "frame", 340},
                      CoverRow{"moved_by_the_frames_page_after_400_ms", "frame", 400},
                      CoverRow{"moved_by_the_frames_page_after_460_ms", "frame", 460},
                      CoverRow{"moved_by_the_page_around_at_once", "top", 0},
                      CoverRow{"moved_by_the_page_around_after_340_ms", "top", 340},
                      CoverRow{"moved_by_the_page_around_after_400_ms", "top", 400},
                      CoverRow{"moved_by_the_page_around_after_460_ms", "top", 460},
                      CoverRow{"moved_by_the_page_around_as_the_press_is_armed", "armed", 0,
                               "未点击：按钮「收藏」的位置上显示的是页面中的另一个框架（框架外的页面在检查之后把它挡住了），没有按下。"},
                      CoverRow{"a_bar_of_the_page_around_as_the_press_is_armed", "armedbar", 0,
                               "未点击：按钮「收藏」的位置上显示的是<div> 元素「顶栏」（框架外的页面在检查之后把它挡住了），没有按下。"}),
    [](const testing::TestParamInfo<CoverRow>& info) { return std::string(info.param.name); });

}  // namespace
