#include "ChromeToolsFixture.h"
#include "support/FakeChromeBridge.h"
#include "tools/ChromeTabTools.h"

// What the model is told of a focus the page moved after a fill or a key
// that types is on the run's step line too: the Chrome tools over the real
// host with a fake extension that gives every operation the same reply.

namespace {

using namespace tooltest;

struct FocusRow {
    const char* name;
    QString tool;
    QJsonObject arguments;
    QString result;  // the extension's reply
    QString shown;   // the step line, or empty for none of its own
};

void PrintTo(const FocusRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeFocusShown : public ToolFixture, public ::testing::WithParamInterface<FocusRow> {
protected:
    FakeChromeBridge bridge;
    SitesNetwork network;

    void SetUp() override
    {
        ToolFixture::SetUp();
        manifest = true;
        bridge.writeManifests();
        ChromeTabTools::Hooks hooks;
        hooks.raiseChrome = [] {};
        hooks.network = [this]() -> FetchNetwork& { return network; };
        dispatcher->add(std::make_unique<ChromeTabTools>(std::make_shared<ChromeTabPlugin>(bridge.setup()), std::move(hooks)));
    }
};

TEST_P(ChromeFocusShown, AsTheModelIsTold)
{
    const FocusRow& row = GetParam();
    bridge.startAnswering(row.result);
    const qsizetype before = run().steps.size();
    begin(row.tool, row.arguments);
    EXPECT_EQ(async::runBlocking(dispatcher->invoke(withBrowser(request(row.tool, row.arguments, Access::full), *dispatcher), turn, context)),
              row.result);
    if (row.shown.isEmpty())
        EXPECT_EQ(run().steps.size(), before);
    else
        EXPECT_TRUE(run().steps.contains(row.shown)) << run().steps.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ChromeFocusShown,
    ::testing::Values(
        FocusRow{"AFillHandedOnToAPasswordBox", "chrome_fill", {{"id", "c1"}, {"text", "abc"}},
                 "已在文本框「收件人」输入 3 个字符，之后焦点移到了凭据输入框「支付密码」。",
                 "已在文本框「收件人」输入 3 个字符，之后焦点移到了凭据输入框「支付密码」。"},
        FocusRow{"AKeyHandedOnToTheNextBox", "chrome_press_key", {{"key", "0"}},
                 "已在页面按下 0，按键送到了文本框「区号」，之后焦点移到了文本框「号码」。\n标题：夹具\nURL: https://a.example/",
                 "已在页面按下 0，按键送到了文本框「区号」，之后焦点移到了文本框「号码」。"},
        FocusRow{"AFillWhoseFocusStayed", "chrome_fill", {{"id", "c1"}, {"text", "abc"}}, "已在文本框「收件人」输入 3 个字符。", ""}),
    [](const testing::TestParamInfo<FocusRow>& info) { return std::string(info.param.name); });

}  // namespace
