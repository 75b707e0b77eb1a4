#include "OrdinaryPageTools.h"

// A key that submits a form into a new tab is followed there as a click
// that opens one is: the reply names the tab, later steps act in it, and
// the scoped mode judges the address the tab opened at, asking for one on
// this machine. The app's tools through ToolDispatcher::invoke, the real
// host and our extension in Debian's chromium.

namespace {

using namespace tooltest;

struct NewTabRow {
    const char* name;
    bool fill;     // chrome_fill with submit, else chrome_press_key Enter in the clicked field
    bool private_; // the results open on 127.0.0.1, else on the played public site
};

void PrintTo(const NewTabRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeKeyNewTab : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<NewTabRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeKeyNewTab, TheTabTheKeyOpenedIsFollowedAndJudged)
{
    const NewTabRow& row = GetParam();
    const QString results = row.private_ ? loopbackUrl(QStringLiteral("second.html")) : url(QStringLiteral("second.html"));
    const QString controls = open(url(QStringLiteral("key-new-tab.html?to=") + QString::fromUtf8(QUrl::toPercentEncoding(results))),
                                  Access::scoped);
    const QString box = controlId(controls, QStringLiteral("关键词"));
    ASSERT_FALSE(box.isEmpty()) << controls.toStdString();
    approvals.approveUnplanned = false;
    approvals.cards.clear();
    if (row.private_)
        approvals.answers = {QStringLiteral("no")};
    QString reply;
    try {
        if (row.fill) {
            reply = call(QStringLiteral("chrome_fill"), {{"id", box}, {"text", "abc"}, {"submit", true}}, Access::scoped);
        } else {
            call(QStringLiteral("chrome_click"), {{"id", box}}, Access::scoped);
            reply = call(QStringLiteral("chrome_press_key"), {{"key", "Enter"}}, Access::scoped);
        }
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    if (row.private_) {
        ASSERT_EQ(approvals.cards.size(), 1) << reply.toStdString();
        EXPECT_TRUE(approvals.cards.front().target.startsWith(results)) << approvals.cards.front().target.toStdString();
        EXPECT_FALSE(reply.contains(u"第二页")) << reply.toStdString();
    } else {
        EXPECT_TRUE(approvals.cards.isEmpty());
        EXPECT_TRUE(reply.contains(u"页面打开了新标签页 #")) << reply.toStdString();
        EXPECT_TRUE(reply.contains(u"标题：夹具第二页")) << reply.toStdString();
        // The next step reads the tab the key opened.
        EXPECT_TRUE(call(QStringLiteral("chrome_read"), {}, Access::scoped).contains(u"第二页的正文")) << reply.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChromeKeyNewTab,
    ::testing::Values(NewTabRow{"a_fill_that_submits", true, false}, NewTabRow{"an_enter_in_the_field", false, false},
                      NewTabRow{"a_fill_that_submits_to_this_machine", true, true},
                      NewTabRow{"an_enter_in_the_field_to_this_machine", false, true}),
    [](const testing::TestParamInfo<NewTabRow>& info) { return std::string(info.param.name); });

}  // namespace
