#include "OrdinaryPageTools.h"

// A page that opens a tab or a popup window on the keydown of a key that
// only types or moves (a character, Tab) gets the key only in 搜索词, where
// it was sent, and the tab it opened is followed as one a press or Enter
// opens: the reply names it and the next step reads it. The app's tools
// through ToolDispatcher::invoke, the real host and our extension in
// Debian's chromium.

namespace {

using namespace tooltest;

struct OpensRow {
    const char* name;
    const char* how;  // "popup" or "tab", as key-opens.html reads it
    const char* key;
    const char* said;    // how the reply begins
    const char* opened;  // what it says was opened
};

void PrintTo(const OpensRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeKeyOpens : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<OpensRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeKeyOpens, TheTabAKeyOpenedIsFollowed)
{
    const OpensRow& row = GetParam();
    const Access mode = Access::scoped;
    const QString controls = open(url(QStringLiteral("key-opens.html?how=") + QString::fromUtf8(row.how)), mode);
    call(QStringLiteral("chrome_click"), {{"id", controlId(controls, QStringLiteral("搜索词"))}}, mode);
    QString reply;
    try {
        reply = call(QStringLiteral("chrome_press_key"), {{"key", QString::fromUtf8(row.key)}}, mode);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.said))) << reply.toStdString();
    EXPECT_TRUE(reply.contains(QString::fromUtf8(row.opened))) << reply.toStdString();
    EXPECT_TRUE(reply.contains(u"标题：夹具第二页")) << reply.toStdString();
    EXPECT_TRUE(call(QStringLiteral("chrome_read"), {}, mode).contains(u"第二页的正文")) << reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChromeKeyOpens,
    ::testing::Values(OpensRow{"a_character_opening_a_tab", "tab", "a", "已在页面按下 a，按键送到了文本框「搜索词」，",
                               "页面打开了新标签页 #"},
                      OpensRow{"a_character_opening_a_popup", "popup", "a", "已在页面按下 a，按键送到了文本框「搜索词」，",
                               "页面打开了新的弹出窗口"},
                      OpensRow{"tab_opening_a_tab", "tab", "Tab",
                               "已在页面按下 Tab，按键送到了文本框「搜索词」，之后焦点移到了按钮「前往」，", "页面打开了新标签页 #"}),
    [](const testing::TestParamInfo<OpensRow>& info) { return std::string(info.param.name); });

}  // namespace
