#include "OrdinaryPageTools.h"

#include <QThread>

// A key for 下一步, which has the focus in a frame of another origin, sent
// in the ask mode after its card: a page around that hands the focus to a
// frame no script of ours may enter (one that could not load shows the
// browser's error page) while the key is being sent gets nothing pressed,
// and the reply says the key was not sent; left alone, the key presses
// 下一步. The app's tools through ToolDispatcher::invoke, the real host and
// our extension in Debian's chromium.

namespace {

using namespace tooltest;

struct PathRow {
    const char* name;
    const char* key;
    bool away;         // whether the page around takes the focus away after the card
    const char* said;  // how the reply begins
    const char* ran;   // the page's line afterwards
};

void PrintTo(const PathRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeFocusPath : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<PathRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeFocusPath, AKeyGoesOnlyWhereTheFocusWasJudged)
{
    const PathRow& row = GetParam();
    const Access mode = Access::ask;
    // The frame tells the page around of a naming that comes more than 2.5 s after the last: the key's
    // own, after a card held open 4 s.
    const QString controls =
        open(url(QStringLiteral("focus-away.html?from=") + otherSite() + QStringLiteral("/focus-away-frame.html")), mode);
    // 下一步 takes the focus by Tab from 搜索词.
    click(controlId(controls, QStringLiteral("搜索词")), mode);
    call(QStringLiteral("chrome_press_key"), {{"key", "Tab"}}, mode);
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    approvals.approveUnplanned = false;
    approvals.answers = {QStringLiteral("yes")};
    if (row.away)
        approvals.onCard = [] { QThread::msleep(4000); };
    QString reply;
    try {
        reply = call(QStringLiteral("chrome_press_key"), {{"key", QString::fromUtf8(row.key)}}, mode);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.said))) << reply.toStdString();
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    EXPECT_EQ(line(QStringLiteral("已运行：")).toStdString(), row.ran) << reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChromeFocusPath,
    ::testing::Values(PathRow{"enter_after_the_focus_was_taken_out_of_the_frame", "Enter", true, "未按键：",
                              "已运行：无"},
                      PathRow{"enter_with_the_focus_left_in_the_frame", "Enter", false, "已在页面按下 Enter。", "已运行：下一步"}),
    [](const testing::TestParamInfo<PathRow>& info) { return std::string(info.param.name); });

}  // namespace
