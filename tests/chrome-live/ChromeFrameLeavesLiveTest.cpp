#include "OrdinaryPageTools.h"

// A frame that goes to an address that cannot load (whose error page no
// script of ours may enter) on an event of the press on its 收藏 (the
// pointer's move or over, its down, the mouse's down, the pointer's up): the
// reply says 收藏 was clicked only where 收藏 ran, and nothing else is said
// to have been pressed. The app's tools through ToolDispatcher::invoke, the
// real host and our extension in Debian's chromium.

namespace {

using namespace tooltest;

class ChromeFrameLeaves : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeFrameLeaves, APressIsSaidToLandOnlyWhereItRan)
{
    const QString on = QString::fromUtf8(GetParam());
    const Access mode = Access::scoped;
    open(url(QStringLiteral("frame-leaves.html?on=%1&from=%2").arg(on, otherSite() + QStringLiteral("/frame-leaves-frame.html"))),
         mode);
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
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    const QString ran = line(QStringLiteral("已运行："));
    if (reply.startsWith(u"已点击")) {
        EXPECT_TRUE(reply.startsWith(u"已点击按钮「收藏」")) << reply.toStdString();
        EXPECT_EQ(ran.toStdString(), "已运行：收藏") << reply.toStdString();
    } else {
        EXPECT_FALSE(reply.startsWith(u"已")) << reply.toStdString();
        EXPECT_EQ(ran.toStdString(), "已运行：无") << reply.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ChromeFrameLeaves, ::testing::Values("pointermove", "pointerover", "pointerdown", "mousedown", "pointerup"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string("on_") + info.param; });

}  // namespace
