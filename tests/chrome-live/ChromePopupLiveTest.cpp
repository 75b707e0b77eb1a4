#include "OrdinaryPageTools.h"

// A popup window a click, a key or a choice opens is followed as a new tab
// is, and a drop-down whose choice takes the tab to another page names it:
// the reply names the page, later steps act there, and the scoped mode
// judges its address, asking for one on this machine (declined, nothing of
// the page reaches the model). The app's tools through ToolDispatcher::invoke, the
// real host and our extension in Debian's chromium.

namespace {

using namespace tooltest;

struct LedRow {
    const char* name;
    const char* how;  // "click" on 查看详情, "key" Enter in 关键词, "select" English in 语言, "share" 分享到弹窗 in 分享
    bool private_;    // the page opens on 127.0.0.1, else on the played public site
    const char* said; // what the reply holds where the page is public
    bool noopener = false;  // the popup is opened without a way back to its opener
};

void PrintTo(const LedRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromePopup : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<LedRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }

    QString step(const LedRow& row, const QString& controls)
    {
        const std::string_view how(row.how);
        if (how == "click")
            return call(QStringLiteral("chrome_click"), {{"id", controlId(controls, QStringLiteral("查看详情"))}}, Access::scoped);
        if (how == "select")
            return call(QStringLiteral("chrome_select"), {{"id", controlId(controls, QStringLiteral("语言"))}, {"text", "English"}},
                        Access::scoped);
        if (how == "share") {
            // The press lets the page open a window on the choice that follows it.
            call(QStringLiteral("chrome_click"), {{"id", controlId(controls, QStringLiteral("关键词"))}}, Access::scoped);
            return call(QStringLiteral("chrome_select"), {{"id", controlId(controls, QStringLiteral("分享"))}, {"text", "分享到弹窗"}},
                        Access::scoped);
        }
        call(QStringLiteral("chrome_click"), {{"id", controlId(controls, QStringLiteral("关键词"))}}, Access::scoped);
        return call(QStringLiteral("chrome_press_key"), {{"key", "Enter"}}, Access::scoped);
    }
};

TEST_P(ChromePopup, ThePageTheStepLedToIsNamedFollowedAndJudged)
{
    const LedRow& row = GetParam();
    const QString page = row.private_ ? loopbackUrl(QStringLiteral("second.html")) : url(QStringLiteral("second.html"));
    const QString controls = open(url(QStringLiteral("popup-open.html?to=") + QString::fromUtf8(QUrl::toPercentEncoding(page)) +
                                      (row.noopener ? QStringLiteral("&noopener=1") : QString())),
                                  Access::scoped);
    ASSERT_FALSE(controlId(controls, QStringLiteral("查看详情")).isEmpty()) << controls.toStdString();
    approvals.approveUnplanned = false;
    approvals.cards.clear();
    if (row.private_)
        approvals.answers = {QStringLiteral("no")};
    QString reply;
    try {
        reply = step(row, controls);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    if (row.private_) {
        ASSERT_EQ(approvals.cards.size(), 1) << reply.toStdString();
        EXPECT_TRUE(approvals.cards.front().target.startsWith(page)) << approvals.cards.front().target.toStdString();
        EXPECT_FALSE(reply.contains(u"第二页")) << reply.toStdString();
        return;
    }
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_TRUE(reply.contains(QString::fromUtf8(row.said))) << reply.toStdString();
    EXPECT_TRUE(reply.contains(QStringLiteral("标题：夹具第二页\nURL: ") + page)) << reply.toStdString();
    // The next step reads the page the step led to.
    EXPECT_TRUE(call(QStringLiteral("chrome_read"), {}, Access::scoped).contains(u"第二页的正文"));
    if (std::string_view(row.how) != "select") {  // the tab the choice took elsewhere is a tab
        const QString tabs = call(QStringLiteral("chrome_tabs"), {}, Access::scoped);
        EXPECT_TRUE(tabs.contains(QStringLiteral("夹具第二页 — ") + page + QStringLiteral("（弹出窗口）（当前）"))) << tabs.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ChromePopup,
    ::testing::Values(LedRow{"a_click_opening_a_popup", "click", false, "页面打开了新的弹出窗口（标签页 #"},
                      LedRow{"a_key_opening_a_popup", "key", false, "页面打开了新的弹出窗口（标签页 #"},
                      LedRow{"a_click_opening_a_popup_without_an_opener", "click", false, "页面打开了新的弹出窗口（标签页 #", true},
                      LedRow{"a_choice_going_to_another_page", "select", false, "已在下拉框「语言」选择「English」。\n"},
                      LedRow{"a_choice_opening_a_popup", "share", false,
                             "已在下拉框「分享」选择「分享到弹窗」，页面打开了新的弹出窗口（标签页 #"},
                      LedRow{"a_click_opening_a_popup_on_this_machine", "click", true, ""},
                      LedRow{"a_key_opening_a_popup_on_this_machine", "key", true, ""},
                      LedRow{"a_choice_going_to_this_machine", "select", true, ""},
                      LedRow{"a_choice_opening_a_popup_on_this_machine", "share", true, ""}),
    [](const testing::TestParamInfo<LedRow>& info) { return std::string(info.param.name); });

}  // namespace
