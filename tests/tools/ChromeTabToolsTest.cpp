/*
 * Drives the Chrome tools through the dispatcher and a ChromeTabPlugin connected to a fake
 * extension, then checks the operations sent, the approval cards shown and the text returned or
 * thrown. A typical test fills the canned replies and approval answers, calls startChrome to
 * register the tools, calls startExtension to begin answering, and then runs a tool with call. The
 * bridge keeps the raw requests, which sent() reduces to operation names and arguments. Tables
 * cover argument conversion, refusals and cards. Tests whose replies must change from one request
 * to the next start the bridge with a handler of their own.
 */
#include "ChromeToolsFixture.h"
#include "platform/ChromeApp.h"
#include "support/EventPump.h"
#include "support/FakeChromeBridge.h"
#include "agent/calls/UIAutomationLock.h"
#include "tools/ChromeTabTools.h"

#include <QJsonArray>
#include <QUrl>
#include <atomic>
#include <map>

namespace {

using namespace tooltest;

using Sent = std::pair<QString, ChromeTabPlugin::Arguments>;

// The Chrome tools over the real host with a fake extension that answers
// each operation with "op:<name>" unless told otherwise.
class ChromeTools : public ToolFixture {
protected:
    // Declared before plugin, so it is destroyed after the fixture's own reference to the plugin,
    // whose setup comes from this bridge.
    FakeChromeBridge bridge;
    // Copied by startExtension, so an entry has to be in place before that call to have an effect.
    std::map<QString, QString> results;  // op -> result
    // Looked up before results: an operation named in both maps is answered with the error.
    std::map<QString, QString> errors;   // op -> the extension's error
    std::shared_ptr<ChromeTabPlugin> plugin;
    // Counts calls of the raiseChrome hook, which startChrome replaces with a plain increment so
    // that no window has to exist.
    int raised = 0;
    QStringList launched;
    bool chromeInstalled = true;
    bool realChrome = false;  // the Chrome program found on PATH and really started
    // Serves as the network for a test that passes no network hook. The hook returns a reference
    // to it, so it has to live as long as the tools do.
    SitesNetwork network;

    void SetUp() override
    {
        ToolFixture::SetUp();
        manifest = true;
        bridge.writeManifests();
    }

    // Builds the plugin and adds the Chrome tools to the dispatcher. The caller may bring hooks of
    // its own, such as updateVisual. A network hook it sets is kept, but raiseChrome is
    // overwritten so that raised can count.
    void startChrome(ChromeTabTools::Hooks hooks = {})
    {
        ChromeTabPlugin::Setup setup = bridge.setup();
        // The lambda reads chromeInstalled when it is called, not here, so a change made after
        // startChrome still takes effect.
        setup.chrome = [this] { return chromeInstalled ? std::optional<QString>(QStringLiteral("/usr/bin/google-chrome")) : std::nullopt; };
        setup.launch = [this](const QString&, const QStringList& arguments) { launched += arguments; };
        // Read once, here, so realChrome has to be set before startChrome. Both lambdas are
        // replaced together: a program really found on PATH must also be really started.
        if (realChrome) {
            setup.chrome = [] { return chromeapp::program(); };
            setup.launch = [](const QString& program, const QStringList& arguments) { chromeapp::open(program, arguments); };
        }
        plugin = std::make_shared<ChromeTabPlugin>(setup);
        hooks.raiseChrome = [this] { ++raised; };
        if (!hooks.network)
            hooks.network = [this]() -> FetchNetwork& { return network; };
        // The hooks are moved away here, so anything that changes them has to come earlier. The
        // tools share the plugin with the fixture.
        dispatcher->add(std::make_unique<ChromeTabTools>(plugin, std::move(hooks)));
    }

    // Starts the extension with the canned answers as they stand now. A test that changes them
    // later has to stop the bridge and call this again, as
    // LoginHandOffDropsFailedReadsButNotAFailedNavigation does.
    void startExtension()
    {
        // These locals hide the members on purpose: the handler captures the copies by value and
        // so shares no map with the test body while it runs.
        auto results = this->results;
        auto errors = this->errors;
        bridge.start([results, errors](const QJsonObject& request, const std::string&) {
            const QString op = request.value(QStringLiteral("op")).toString();
            QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
            // The order decides the answer: a canned error first, then a canned result, then the
            // built-in replies. chooseSite and status need built-in ones because their answers
            // carry a tab id, and for status an address, which "op:status" would lack.
            if (const auto error = errors.find(op); error != errors.end())
                reply.insert(QStringLiteral("error"), error->second);
            else if (const auto result = results.find(op); result != results.end())
                reply.insert(QStringLiteral("result"), result->second);
            else if (op == u"chooseSite")
                reply.insert(QStringLiteral("result"), QStringLiteral("selected t1"));
            else if (op == u"status")
                reply.insert(QStringLiteral("result"), QStringLiteral("t1 https://a.example/"));
            else
                reply.insert(QStringLiteral("result"), QStringLiteral("op:") + op);
            return std::optional(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
        });
    }

    // Runs one tool to its end and returns its text; what the tool throws comes out of this call,
    // which the refusal tests rely on. The mode defaults to full access, in which the argument
    // tables can run without answering a card. The fixture's turn is passed each time, so what one
    // call leaves in it is there for the next.
    QString call(const QString& name, const QJsonObject& arguments, Access mode = Access::full)
    {
        begin(name, arguments);
        return async::runBlocking(dispatcher->invoke(withBrowser(request(name, arguments, mode), *dispatcher), turn, context));
    }

    // The operations the extension received, without the envelope, the look at
    // the tab a switch names (tabInfo), the address a step expects and the
    // token of the documents a press was judged in, which a press and its
    // previews share and nothing else carries.
    std::vector<Sent> sent() const
    {
        std::vector<Sent> list;
        // Token of the latest preview, empty until one is met. A press that follows has to carry
        // the same one.
        QString look;
        // Each request is taken by value because the fields are stripped from it below; the
        // bridge's own record stays whole for tests that look at those fields.
        for (QJsonObject request : bridge.requests()) {
            // take removes the field while reading it, so the token is checked here and does not
            // turn up among the arguments. A request without one yields an undefined value and
            // skips the checks.
            if (const QJsonValue token = request.take(QStringLiteral("look")); !token.isUndefined()) {
                const QString op = request.value(QStringLiteral("op")).toString();
                EXPECT_TRUE(op == u"previewClick" || op == u"click" || op == u"previewKey" || op == u"pressKey" || op == u"fill")
                    << op.toStdString();
                EXPECT_FALSE(token.toString().isEmpty());
                // A later preview replaces the remembered token, so a press is compared with the
                // nearest preview before it. With no preview so far, as for a fill in full access,
                // the token only has to be non-empty.
                if (op.startsWith(u"preview"))
                    look = token.toString();
                else if (!look.isEmpty())
                    EXPECT_EQ(token.toString(), look) << op.toStdString();
            }
            const QString op = request.take(QStringLiteral("op")).toString();
            request.remove(QStringLiteral("id"));
            request.remove(QStringLiteral("until"));
            // The conversation is checked on each request before it is dropped, so a step sent
            // under another conversation fails whichever test caused it. The id is written without
            // braces.
            EXPECT_EQ(request.take(QStringLiteral("conversation")).toString(),
                      conversation.toString(QUuid::WithoutBraces))
                << op.toStdString();
            // These depend on where the tab was judged to be, so the tables leave them out. Tests
            // about the tab's place read them from bridge.requests() instead.
            request.remove(QStringLiteral("expectTab"));
            request.remove(QStringLiteral("expectUrl"));
            request.remove(QStringLiteral("expectFrames"));
            // Skipped only after the checks above, so the look at a tab must still carry the right
            // conversation although it is not listed.
            if (op == u"tabInfo")
                continue;
            ChromeTabPlugin::Arguments arguments;
            for (auto it = request.begin(); it != request.end(); ++it) {
                // Arguments travel as strings, numbers and booleans included: tab 12 is "12" and
                // false is "false". A value of another type is reported here and would be listed
                // as an empty string.
                EXPECT_TRUE(it.value().isString()) << it.key().toStdString();
                arguments.insert(it.key(), it.value().toString());
            }
            list.emplace_back(op, arguments);
        }
        return list;
    }
};

// One tool call and the complete list of operations it should cause, in order, previews included.
struct SendRow {
    const char* name;
    QString tool;
    QJsonObject arguments;
    std::vector<Sent> expected;
};

// GoogleTest finds this overload through the row's namespace and prints the row's name in a
// failure instead of its raw bytes.
void PrintTo(const SendRow& row, std::ostream* out)
{
    *out << row.name;
}

// WithParamInterface is added here and not to ChromeTools, so that the same fixture can also serve
// plain TEST_F tests.
class ChromeToolOperations : public ChromeTools, public ::testing::WithParamInterface<SendRow> {};

// Values of an unexpected type are not coerced in these rows. The text "false" for annotate leaves
// the default true, "yes" for submit counts as false, and a y given as the text "4" is dropped
// while x is still sent. A numeric tab_id is the exception and becomes "12".
TEST_P(ChromeToolOperations, SendTextArguments)
{
    startChrome();
    startExtension();
    call(GetParam().tool, GetParam().arguments);
    // Comparing the whole list also fixes which steps are previewed. Enter, ArrowRight and
    // Alt+Shift+p are, Tab is not. A press at a point or by such a key repeats the preview's text
    // as "expected", while in full access a click by control id carries no expectation.
    EXPECT_EQ(sent(), GetParam().expected);
    EXPECT_TRUE(approvals.cards.isEmpty());
}

// Longer than the 200 characters inspect passes on. Each of these characters takes three bytes in
// UTF-8, so the InspectCut row shows that the cut counts characters and not bytes.
const QString longQuery = QString(300, u'查');

// Numbers are rounded with halves going away from zero: 10.5 becomes "11" and -3.5 becomes "-4".
// The seconds of a wait are also kept within 1 to 12, so 0 gives "1", 99 gives "12" and 2.5 gives
// "3"; the text "5" is no number and falls back to "3". Click trims its id, and a blank one gives
// way to the coordinates, but fill sends " 5" with its space.
INSTANTIATE_TEST_SUITE_P(
    Table, ChromeToolOperations,
    ::testing::Values(
        SendRow{"NavigateTrimmed", "chrome_navigate", {{"url", " https://a.example/ \n"}},
                {{"navigate", {{"url", "https://a.example/"}}}}},
        SendRow{"NavigateBySite", "chrome_navigate", {{"site", "b.example"}}, {{"navigate", {{"url", "b.example"}}}}},
        SendRow{"UseSiteByUrl", "chrome_use_site", {{"url", "c.example"}}, {{"chooseSite", {{"site", "c.example"}}}}},
        SendRow{"UseSiteEmpty", "chrome_use_site", {}, {{"chooseSite", {{"site", ""}}}}},
        SendRow{"Tabs", "chrome_tabs", {}, {{"tabs", {}}}},
        SendRow{"SwitchNumericTab", "chrome_switch_tab", {{"tab_id", 12}}, {{"switchTab", {{"tabId", "12"}}}}},
        SendRow{"SwitchById", "chrome_switch_tab", {{"id", "t9"}}, {{"switchTab", {{"tabId", "t9"}}}}},
        SendRow{"SwitchWithoutId", "chrome_switch_tab", {}, {{"switchTab", {{"tabId", ""}}}}},
        SendRow{"InspectCut", "chrome_inspect", {{"query", longQuery}}, {{"inspect", {{"query", QString(200, u'查')}}}}},
        SendRow{"InspectEmpty", "chrome_inspect", {}, {{"inspect", {{"query", ""}}}}},
        SendRow{"ScreenshotTextFalse", "chrome_screenshot", {{"annotate", "false"}}, {{"screenshot", {{"annotate", "true"}}}}},
        SendRow{"ScreenshotFalse", "chrome_screenshot", {{"annotate", false}}, {{"screenshot", {{"annotate", "false"}}}}},
        SendRow{"ClickElementTrimmed", "chrome_click", {{"id", " 7 "}},
                {{"previewClick", {{"control", "7"}}}, {"click", {{"control", "7"}}}}},
        SendRow{"ClickRounded", "chrome_click", {{"x", 10.5}, {"y", -3.5}},
                {{"previewClick", {{"x", "11"}, {"y", "-4"}}}, {"click", {{"x", "11"}, {"y", "-4"}, {"expected", "op:previewClick"}}}}},
        SendRow{"ClickBlankIdUsesCoordinates", "chrome_click", {{"id", "  "}, {"x", 1}, {"y", 2.4}},
                {{"previewClick", {{"x", "1"}, {"y", "2"}}}, {"click", {{"x", "1"}, {"y", "2"}, {"expected", "op:previewClick"}}}}},
        SendRow{"FillSubmitNotBoolean", "chrome_fill", {{"id", " 5"}, {"text", "hi"}, {"submit", "yes"}},
                {{"fill", {{"control", " 5"}, {"text", "hi"}, {"submit", "false"}}}}},
        SendRow{"PressKeyDefault", "chrome_press_key", {},
                {{"previewKey", {{"key", "Enter"}}}, {"pressKey", {{"key", "Enter"}, {"expected", "op:previewKey"}}}}},
        SendRow{"PressAccessKey", "chrome_press_key", {{"key", "Alt+Shift+p"}},
                {{"previewKey", {{"key", "Alt+Shift+p"}}}, {"pressKey", {{"key", "Alt+Shift+p"}, {"expected", "op:previewKey"}}}}},
        SendRow{"PressKeyTrimmed", "chrome_press_key", {{"key", " Tab "}}, {{"pressKey", {{"key", "Tab"}}}}},
        SendRow{"PressChoosingKey", "chrome_press_key", {{"key", "ArrowRight"}},
                {{"previewKey", {{"key", "ArrowRight"}}}, {"pressKey", {{"key", "ArrowRight"}, {"expected", "op:previewKey"}}}}},
        SendRow{"ScrollCapitals", "chrome_scroll", {{"direction", "UP"}}, {{"scroll", {{"direction", "up"}}}}},
        SendRow{"ScrollDefaultWithPoint", "chrome_scroll", {{"x", 2.5}, {"y", "4"}},
                {{"scroll", {{"direction", "down"}, {"x", "3"}}}}},
        SendRow{"SelectEmptyTexts", "chrome_select", {{"id", ""}, {"text", ""}}, {{"select", {{"control", ""}, {"text", ""}}}}},
        SendRow{"Diagnose", "chrome_diagnose", {}, {{"diagnose", {}}}},
        SendRow{"WaitLow", "chrome_wait", {{"seconds", 0}, {"text", ""}}, {{"wait", {{"seconds", "1"}}}}},
        SendRow{"WaitHigh", "chrome_wait", {{"seconds", 99}, {"url_contains", "/done"}},
                {{"wait", {{"seconds", "12"}, {"url_contains", "/done"}}}}},
        SendRow{"WaitFraction", "chrome_wait", {{"seconds", 2.5}, {"text", QString(200, u'字')}},
                {{"wait", {{"seconds", "3"}, {"text", QString(160, u'字')}}}}},
        SendRow{"WaitNumberAsText", "chrome_wait", {{"seconds", "5"}}, {{"wait", {{"seconds", "3"}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A call with arguments the tool must reject, and the exact message it should throw.
struct RefusalRow {
    const char* name;
    QString tool;
    QJsonObject arguments;
    QString message;
};

void PrintTo(const RefusalRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeToolRefusals : public ChromeTools, public ::testing::WithParamInterface<RefusalRow> {};

// Access::ask is used because these tools would show a card in that mode, so an empty card list
// proves the arguments were checked first.
TEST_P(ChromeToolRefusals, HappenBeforeAnyCardOrOperation)
{
    startChrome();
    // The extension runs although nothing should reach it. Without it, an empty list of operations
    // would not tell a refusal from a missing connection.
    startExtension();
    EXPECT_EQ(thrownMessage([&] { call(GetParam().tool, GetParam().arguments, Access::ask); }), GetParam().message);
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_TRUE(sent().empty());
}

// These rows mark where leniency ends. An id of 7 as a number is refused for a click, and so is a
// coordinate given as text. A direction is lowercased but not trimmed: "UP" is sent as "up" in the
// table above, yet " up" is refused. Select takes an empty text but not an absent one.
INSTANTIATE_TEST_SUITE_P(
    Table, ChromeToolRefusals,
    ::testing::Values(
        RefusalRow{"ClickOnlyX", "chrome_click", {{"id", " "}, {"x", 3}}, ChromeTabTools::clickArguments},
        RefusalRow{"ClickNumericId", "chrome_click", {{"id", 7}}, ChromeTabTools::clickArguments},
        RefusalRow{"ClickCoordinateAsText", "chrome_click", {{"x", "1"}, {"y", 2}}, ChromeTabTools::clickArguments},
        RefusalRow{"FillWithoutId", "chrome_fill", {{"text", "a"}}, ChromeTabTools::fillTarget},
        RefusalRow{"FillTooLong", "chrome_fill", {{"id", "1"}, {"text", QString(8001, u'a')}}, ChromeTabTools::fillText},
        RefusalRow{"FillNumericText", "chrome_fill", {{"id", "1"}, {"text", 5}}, ChromeTabTools::fillText},
        RefusalRow{"ScrollBlankBeforeUp", "chrome_scroll", {{"direction", " up"}}, ChromeTabTools::scrollDirection},
        RefusalRow{"SelectWithoutText", "chrome_select", {{"id", "3"}}, ChromeTabTools::selectArguments}),
    [](const auto& info) { return std::string(info.param.name); });

// The accepted edge of the limit: 8,000 bytes go through, while the FillTooLong row is refused
// with one more. Three-byte characters are mixed in because the size is that of the UTF-8 form,
// not the 4,000 characters of the string.
TEST_F(ChromeTools, FillOfExactly8000BytesIsSent)
{
    startChrome();
    startExtension();
    const QString text = QString(2000, u'字') + QString(2000, u'a');  // 6,000 + 2,000 bytes
    call(QStringLiteral("chrome_fill"), {{"id", "1"}, {"text", text}});
    // An assertion that ends the test, because front() on an empty list below would be undefined.
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent().front().second.value(QStringLiteral("text")), text);
}

// One call in one access mode with the card it should raise. The last two fields have defaults, so
// rows that need no special description leave them out.
struct CardRow {
    const char* name;
    QString tool;
    QJsonObject arguments;
    Access mode;
    // No value means that the call must go through without asking.
    std::optional<Card> card;
    // Left empty, the extension gives its usual "op:previewClick".
    QString previewReply = {};  // the extension's description of the control
    // Being optional separates two cases: unset leaves the usual "op:previewKey", while an empty
    // string is a real answer. Rows for keys that are not previewed, such as Tab, still set a
    // risky button here. Were the key previewed after all, that button would raise a card and the
    // row would fail.
    std::optional<QString> keyReply = {};  // what the key activates, empty for nothing
};

void PrintTo(const CardRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeToolCards : public ChromeTools, public ::testing::WithParamInterface<CardRow> {};

// The card has to match in action, target and icon. What is sent afterwards is left to the other
// tests.
TEST_P(ChromeToolCards, FollowTheAccessMode)
{
    // The replies go in before startExtension, which copies them.
    if (!GetParam().previewReply.isEmpty())
        results[QStringLiteral("previewClick")] = GetParam().previewReply;
    if (GetParam().keyReply)
        results[QStringLiteral("previewKey")] = *GetParam().keyReply;
    startChrome();
    startExtension();
    approvals.answers = {QStringLiteral("yes")};
    call(GetParam().tool, GetParam().arguments, GetParam().mode);
    // A row without a card ends here; the answer given above simply stays unused.
    if (!GetParam().card) {
        EXPECT_TRUE(approvals.cards.isEmpty());
        return;
    }
    // Exactly one card: a click or fill whose preview and press each asked would fail here, before
    // front() is read.
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().action, GetParam().card->action);
    EXPECT_EQ(approvals.cards.front().target, GetParam().card->target);
    EXPECT_EQ(approvals.cards.front().icon, GetParam().card->icon);
}

// A label that makes the scoped mode ask. 按钮「下一页」 is its harmless counterpart in the rows below.
const QString buy = QStringLiteral("按钮「立即购买」");
// What the extension says when it cannot see the focused element. The scoped mode has to treat
// this like a risky button and ask, since the effect of the key is unknown.
const QString unseenFocus = QStringLiteral("无法确认该位置的内容：焦点位于扩展无法查看的框架中，无法确认按键会触发什么");

// In these rows full access raises no card. The scoped mode asks for local or private addresses,
// for risky labels and for content that cannot be seen, and lets the rest pass. A target shows
// what will really happen: 10.5 and -3.5 appear as (11, -4), the values that are sent. Keys are
// trimmed at the ends but otherwise shown as written, so "control + return" keeps its spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, ChromeToolCards,
    ::testing::Values(
        CardRow{"NavigateEmptyAsks", "chrome_navigate", {{"url", " "}}, Access::ask,
                Card{"在 Chrome 打开网页", "当前活动标签页", "globe"}},
        CardRow{"NavigateScoped", "chrome_navigate", {{"url", "https://a.example"}}, Access::scoped, std::nullopt},
        CardRow{"NavigateLoopbackScoped", "chrome_navigate", {{"url", "127.0.0.1:8080/admin"}}, Access::scoped,
                Card{"在 Chrome 打开网页", "127.0.0.1:8080/admin", "globe"}},
        CardRow{"NavigatePrivateNameScoped", "chrome_navigate", {{"url", "http://router.example/"}}, Access::scoped,
                Card{"在 Chrome 打开网页", "http://router.example/", "globe"}},
        CardRow{"NavigateLocalhostBySiteScoped", "chrome_navigate", {{"site", "localhost:3000"}}, Access::scoped,
                Card{"在 Chrome 打开网页", "localhost:3000", "globe"}},
        CardRow{"NavigateLoopbackFull", "chrome_navigate", {{"url", "http://[::1]/"}}, Access::full, std::nullopt},
        CardRow{"UseSiteLinkLocalScoped", "chrome_use_site", {{"site", "http://169.254.169.254/"}}, Access::scoped,
                Card{"在 Chrome 打开网页", "http://169.254.169.254/", "globe"}},
        CardRow{"UseSitePublicScoped", "chrome_use_site", {{"site", "a.example"}}, Access::scoped, std::nullopt},
        CardRow{"UseSiteEmptyScoped", "chrome_use_site", {}, Access::scoped, std::nullopt},
        CardRow{"TabsNeverAsks", "chrome_tabs", {}, Access::ask, std::nullopt},
        CardRow{"SwitchTab", "chrome_switch_tab", {{"tab_id", 12}}, Access::ask, Card{"切换 Chrome 标签页", "标签页 #12", "globe"}},
        CardRow{"Read", "chrome_read", {}, Access::ask, Card{"读取当前 Chrome 网页", "读取当前活动标签页标题与正文", "globe"}},
        CardRow{"InspectEmpty", "chrome_inspect", {}, Access::ask, Card{"检查 Chrome 页面元素", "扫描可见可交互元素", "globe"}},
        CardRow{"InspectQuery", "chrome_inspect", {{"query", "登录"}}, Access::ask, Card{"检查 Chrome 页面元素", "关键词：登录", "globe"}},
        CardRow{"Screenshot", "chrome_screenshot", {}, Access::ask,
                Card{"截取当前 Chrome 网页画面", "截取当前标签页视口并发送给当前模型", "camera.viewfinder"}},
        CardRow{"ClickElementAsk", "chrome_click", {{"id", "7"}}, Access::ask,
                Card{"点击 Chrome 页面元素", "按钮「提交」", "cursorarrow.click"}, QStringLiteral("按钮「提交」")},
        CardRow{"ClickRiskyScoped", "chrome_click", {{"id", "7"}}, Access::scoped,
                Card{"点击 Chrome 页面元素", buy, "cursorarrow.click"}, buy},
        CardRow{"ClickRelabelledScoped", "chrome_click", {{"id", "7"}}, Access::scoped,
                Card{"点击 Chrome 页面元素", "按钮「查看详情」\n页面显示「立即购买」", "cursorarrow.click"},
                QStringLiteral("按钮「查看详情」\n页面显示「立即购买」")},
        CardRow{"ClickPayNowScoped", "chrome_click", {{"id", "7"}}, Access::scoped,
                Card{"点击 Chrome 页面元素", "按钮「Pay now」", "cursorarrow.click"}, QStringLiteral("按钮「Pay now」")},
        CardRow{"ClickHarmlessScoped", "chrome_click", {{"id", "7"}}, Access::scoped, std::nullopt, QStringLiteral("按钮「下一页」")},
        CardRow{"ClickRiskyFull", "chrome_click", {{"id", "7"}}, Access::full, std::nullopt, buy},
        CardRow{"ClickCoordinatesScoped", "chrome_click", {{"x", 1}, {"y", 2}}, Access::scoped,
                Card{"点击 Chrome 页面元素", buy + QStringLiteral("\n视口坐标 (1, 2)"), "cursorarrow.click"}, buy},
        CardRow{"ClickCoordinatesHarmlessScoped", "chrome_click", {{"x", 1}, {"y", 2}}, Access::scoped, std::nullopt,
                QStringLiteral("按钮「下一页」")},
        CardRow{"ClickCoordinatesUnseenFrameScoped", "chrome_click", {{"x", 1}, {"y", 2}}, Access::scoped,
                Card{"点击 Chrome 页面元素", "无法确认该位置的内容：它位于扩展无法查看的框架中\n视口坐标 (1, 2)", "cursorarrow.click"},
                QStringLiteral("无法确认该位置的内容：它位于扩展无法查看的框架中")},
        CardRow{"ClickCoordinatesRiskyFull", "chrome_click", {{"x", 1}, {"y", 2}}, Access::full, std::nullopt, buy},
        CardRow{"ClickCoordinatesAsk", "chrome_click", {{"x", 10.5}, {"y", -3.5}}, Access::ask,
                Card{"点击 Chrome 页面元素", "按钮「提交」\n视口坐标 (11, -4)", "cursorarrow.click"}, QStringLiteral("按钮「提交」")},
        CardRow{"EnterOnRiskyScoped", "chrome_press_key", {{"key", "Enter"}}, Access::scoped,
                Card{"在 Chrome 按下按键", buy + QStringLiteral("\n按键：Enter"), "keyboard"}, {}, buy},
        CardRow{"SpaceOnHarmlessScoped", "chrome_press_key", {{"key", "Space"}}, Access::scoped, std::nullopt, {},
                QStringLiteral("按钮「下一页」")},
        CardRow{"EnterOnNothingAsk", "chrome_press_key", {}, Access::ask, Card{"在 Chrome 按下按键", "Enter", "keyboard"}, {},
                QString()},
        CardRow{"EnterOnRiskyFull", "chrome_press_key", {{"key", "Return"}}, Access::full, std::nullopt, {}, buy},
        CardRow{"TabNeverPreviewedScoped", "chrome_press_key", {{"key", "Tab"}}, Access::scoped, std::nullopt, {}, buy},
        CardRow{"FillSubmit", "chrome_fill", {{"id", "q"}, {"text", "猫"}, {"submit", true}}, Access::ask,
                Card{"在 Chrome 输入文字", "目标：文本框「搜索」\n内容：猫\n（输入后按回车提交）", "character.cursor.ibeam"},
                QStringLiteral("文本框「搜索」"), QString()},
        CardRow{"FillSubmitRiskyScoped", "chrome_fill", {{"id", "q"}, {"text", "猫"}, {"submit", true}}, Access::scoped,
                Card{"在 Chrome 输入文字", "目标：文本框「搜索」\n内容：猫\n（输入后按回车提交，将触发：" + buy + "）",
                     "character.cursor.ibeam"},
                QStringLiteral("文本框「搜索」"), buy},
        CardRow{"FillSubmitHarmlessScoped", "chrome_fill", {{"id", "q"}, {"text", "猫"}, {"submit", true}}, Access::scoped,
                std::nullopt, QStringLiteral("文本框「搜索」"), QStringLiteral("按钮「搜索」")},
        // Keys as the extension reads them: any modifiers with Enter or Space, Alt among any with a character.
        CardRow{"ShiftEnterScoped", "chrome_press_key", {{"key", "Shift+Enter"}}, Access::scoped,
                Card{"在 Chrome 按下按键", buy + QStringLiteral("\n按键：Shift+Enter"), "keyboard"}, {}, buy},
        CardRow{"ControlEnterScoped", "chrome_press_key", {{"key", "control + return"}}, Access::scoped,
                Card{"在 Chrome 按下按键", buy + QStringLiteral("\n按键：control + return"), "keyboard"}, {}, buy},
        CardRow{"ShiftSpaceScoped", "chrome_press_key", {{"key", "Shift+Space"}}, Access::scoped,
                Card{"在 Chrome 按下按键", buy + QStringLiteral("\n按键：Shift+Space"), "keyboard"}, {}, buy},
        CardRow{"ShiftAltLetterScoped", "chrome_press_key", {{"key", "Shift+Alt+p"}}, Access::scoped,
                Card{"在 Chrome 按下按键", buy + QStringLiteral("\n按键：Shift+Alt+p"), "keyboard"}, {}, buy},
        CardRow{"AltLetterSpacedScoped", "chrome_press_key", {{"key", "Alt + p"}}, Access::scoped,
                Card{"在 Chrome 按下按键", buy + QStringLiteral("\n按键：Alt + p"), "keyboard"}, {}, buy},
        CardRow{"ControlAltLetterScoped", "chrome_press_key", {{"key", "Control+Alt+P"}}, Access::scoped,
                Card{"在 Chrome 按下按键", buy + QStringLiteral("\n按键：Control+Alt+P"), "keyboard"}, {}, buy},
        CardRow{"EnterInAFrameNoScriptEntersScoped", "chrome_press_key", {{"key", "Enter"}}, Access::scoped,
                Card{"在 Chrome 按下按键", unseenFocus + QStringLiteral("\n按键：Enter"), "keyboard"}, {}, unseenFocus},
        CardRow{"ControlLetterNeverPreviewedScoped", "chrome_press_key", {{"key", "Control+a"}}, Access::scoped,
                std::nullopt, {}, buy},
        CardRow{"ShiftTabNeverPreviewedScoped", "chrome_press_key", {{"key", "Shift+Tab"}}, Access::scoped, std::nullopt, {},
                buy},
        CardRow{"FillScoped", "chrome_fill", {{"id", "q"}, {"text", "猫"}}, Access::scoped, std::nullopt},
        CardRow{"PressKey", "chrome_press_key", {{"key", " Escape "}}, Access::ask, Card{"在 Chrome 按下按键", "Escape", "keyboard"}},
        CardRow{"Scroll", "chrome_scroll", {{"direction", "up"}}, Access::ask, Card{"滚动 Chrome 页面", "向上滚动", "arrow.up.arrow.down"}},
        CardRow{"Select", "chrome_select", {{"id", "s"}, {"text", "红"}}, Access::ask,
                Card{"选择 Chrome 下拉选项", "下拉框「颜色」 → 红", "menubar.arrow.down.rectangle"}, QStringLiteral("下拉框「颜色」")},
        CardRow{"Diagnose", "chrome_diagnose", {}, Access::ask,
                Card{"诊断 Chrome 页面控制台与网络", "读取页面加载状态、控制台报错与 4xx/5xx 请求异常", "stethoscope"}},
        CardRow{"WaitNever", "chrome_wait", {}, Access::ask, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Three forms of the same id " 7 " meet here. The card keeps both of its spaces, the step's
// summary loses the trailing one, and the extension receives the trimmed "7".
TEST_F(ChromeTools, FailedPreviewDescribesTheControlByItsUntrimmedId)
{
    // A failed preview must not fail the click; it only costs the card its description.
    errors[QStringLiteral("previewClick")] = QStringLiteral("没有这个控件");
    startChrome();
    startExtension();
    approvals.answers = {QStringLiteral("yes")};
    call(QStringLiteral("chrome_click"), {{"id", " 7 "}}, Access::ask);
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().target, QStringLiteral("控件  7 "));
    EXPECT_EQ(operation()->targetSummary, QStringLiteral("控件  7"));
    // The outer parentheses are needed because the preprocessor does not group by braces and would
    // split the macro's arguments at the commas inside them.
    EXPECT_EQ(sent().back(), (Sent{"click", {{"control", "7"}}}));
}

// When the preview fails, nobody knows what the press would hit, so the scoped mode asks even
// though no risky label was seen. With no description to compare, the press is then sent without
// "expected".
TEST_F(ChromeTools, FailedPointPreviewAsksInTheScopedModeAndSendsNoExpectation)
{
    errors[QStringLiteral("previewClick")] = QStringLiteral("无法在此页面运行扩展脚本");
    errors[QStringLiteral("previewKey")] = QStringLiteral("无法在此页面运行扩展脚本");
    startChrome();
    startExtension();
    // One answer for each of the two calls.
    approvals.answers = {QStringLiteral("yes"), QStringLiteral("yes")};
    call(QStringLiteral("chrome_click"), {{"x", 3}, {"y", 4}}, Access::scoped);
    call(QStringLiteral("chrome_press_key"), {{"key", "Enter"}}, Access::scoped);
    ASSERT_EQ(approvals.cards.size(), 2);
    EXPECT_EQ(approvals.cards[0].target, QStringLiteral("无法确认该位置的内容\n视口坐标 (3, 4)"));
    EXPECT_EQ(approvals.cards[1].target, QStringLiteral("无法确认该位置的内容\n按键：Enter"));
    // In the scoped mode a status look comes before the preview and another before the press,
    // because the tab may have moved while the card was open. The ask mode sends no such look, as
    // the fill test below shows.
    EXPECT_EQ(sent(), (std::vector<Sent>{{"status", {}},
                                         {"previewClick", {{"x", "3"}, {"y", "4"}}},
                                         {"status", {}},
                                         {"click", {{"x", "3"}, {"y", "4"}}},
                                         {"status", {}},
                                         {"previewKey", {{"key", "Enter"}}},
                                         {"status", {}},
                                         {"pressKey", {{"key", "Enter"}}}}));
}

// Fill borrows previewClick to learn the name of its field. There is no previewKey in the list,
// because without submit no Enter follows the text.
TEST_F(ChromeTools, FillCardNamesTheFieldOrFallsBackToItsId)
{
    errors[QStringLiteral("previewClick")] = QStringLiteral("没有这个控件");
    startChrome();
    startExtension();
    approvals.answers = {QStringLiteral("yes")};
    call(QStringLiteral("chrome_fill"), {{"id", "c1"}, {"text", "猫"}}, Access::ask);
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().target, QStringLiteral("目标：控件 c1\n内容：猫"));
    EXPECT_EQ(sent(), (std::vector<Sent>{{"previewClick", {{"control", "c1"}}},
                                         {"fill", {{"control", "c1"}, {"text", "猫"}, {"submit", "false"}}}}));
}

// This label and the next differ only in the countdown, and neither is risky: a text that changes
// by itself without changing what the button does.
const QString couponNow = QStringLiteral("按钮「领取优惠券（剩余 59 秒）」");
const QString couponLater = QStringLiteral("按钮「领取优惠券（剩余 58 秒）」");
// The risky text that the same control may turn into between the preview and the press.
const QString payNow = QStringLiteral("按钮「确认支付 ¥99」");

// One click on a control whose text changes after the preview, with the cards and the expectations
// that should result.
struct MovedRow {
    const char* name;
    Access mode;
    QStringList reads;  // what the control reads at each click, the last one for the rest
    QStringList answers;
    // Targets of the cards in order; empty when nothing is asked.
    QStringList cards;
    QStringList expected;  // what each click was sent to expect
    // False both when the user declines and when the tool gives up because the text keeps
    // changing.
    bool pressed;
};

void PrintTo(const MovedRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeMovedText : public ChromeTools, public ::testing::WithParamInterface<MovedRow> {};

// The preview reads couponNow; a click whose expectation is not what the control reads then is refused with the new text.
TEST_P(ChromeMovedText, IsJudgedAgainBeforeThePress)
{
    const MovedRow& row = GetParam();
    startChrome();
    // Shared with the handler, which adds to it while the test reads it at the end. Its length
    // also tells the handler which click is being answered.
    auto clicks = std::make_shared<QStringList>();
    bridge.start([clicks, reads = row.reads](const QJsonObject& request, const std::string&) {
        const QString op = request.value(QStringLiteral("op")).toString();
        QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
        // A missing field reads as an empty string, which is how a click without any expectation
        // is recorded.
        const QString expected = request.value(QStringLiteral("expected")).toString();
        if (op == u"status") {
            reply.insert(QStringLiteral("result"), QStringLiteral("t1 https://a.example/"));
        } else if (op == u"previewClick") {
            reply.insert(QStringLiteral("result"), couponNow);
        } else {
            // Read before the append below, the size is the index of this click, so the first one
            // gets reads[0]. The fallback last() is evaluated each time, so a row needs at least
            // one read.
            const QString now = reads.value(clicks->size(), reads.last());
            clicks->append(expected);
            // An empty expectation presses whatever the control reads now, which is how full
            // access gets through at the first try.
            if (expected.isEmpty() || expected == now)
                reply.insert(QStringLiteral("result"), QStringLiteral("已点击") + now);
            else
                reply.insert(QStringLiteral("error"), ChromeTabTools::controlChanged + now);
        }
        return std::optional(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    });
    approvals.answers = row.answers;
    bool pressed = false;
    // A declined card and a refused press both arrive as exceptions and leave pressed false. The
    // row's cards and expectations then tell the two apart.
    try {
        pressed = call(QStringLiteral("chrome_click"), {{"id", "c1"}}, row.mode).startsWith(u"已点击");
    } catch (const ApprovalDeclined&) {
    } catch (const WorkspaceError& error) {
        // When the tool gives up, the extension's refusal has to come through with its prefix, so
        // that the reason stays visible.
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(ChromeTabTools::controlChanged));
    }
    EXPECT_EQ(pressed, row.pressed);
    EXPECT_EQ(approvals.targets(), row.cards);
    EXPECT_EQ(*clicks, row.expected);
}

// Each refusal's new text becomes the next expectation. In NeverStillIsNotPressed the control
// reads 58, 59, 58, 59, 58 while the clicks expect 59, 58, 59, 58, 59; after the fifth mismatch
// the tool stops. A harmless new text is covered by the card already approved, but one that turned
// risky needs a card of its own, and declining it leaves a single click in the record.
INSTANTIATE_TEST_SUITE_P(
    Table, ChromeMovedText,
    ::testing::Values(
        MovedRow{"AskHarmlessNewTextOnTheFirstCard", Access::ask, {couponLater}, {"yes"}, {couponNow},
                 {couponNow, couponLater}, true},
        MovedRow{"ScopedHarmlessNewTextAsksNothing", Access::scoped, {couponLater}, {}, {}, {couponNow, couponLater}, true},
        MovedRow{"ScopedTurnedRiskyAsksAndIsDeclined", Access::scoped, {payNow}, {"no"}, {payNow}, {couponNow}, false},
        MovedRow{"AskTurnedRiskyAsksAgain", Access::ask, {payNow}, {"yes", "yes"}, {couponNow, payNow}, {couponNow, payNow},
                 true},
        MovedRow{"FullExpectsNothing", Access::full, {couponLater}, {}, {}, {QString()}, true},
        MovedRow{"NeverStillIsNotPressed", Access::scoped, {couponLater, couponNow, couponLater, couponNow, couponLater}, {}, {},
                 {couponNow, couponLater, couponNow, couponLater, couponNow}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The preview is in the list because the card needs its description first; the click itself must
// not follow.
TEST_F(ChromeTools, DeclinedCardSendsNothingMore)
{
    startChrome();
    startExtension();
    approvals.answers = {QStringLiteral("no")};
    EXPECT_THROW(call(QStringLiteral("chrome_click"), {{"id", "7"}}, Access::ask), ApprovalDeclined);
    EXPECT_EQ(sent(), (std::vector<Sent>{{"previewClick", {{"control", "7"}}}}));
}

// Here the address is judged from the argument alone, before anything is sent, not even a status
// look. The bare name "localhost" is caught as well as a full URL.
TEST_F(ChromeTools, DeclinedPrivateAddressIsNeverOpened)
{
    startChrome();
    startExtension();
    approvals.answers = {QStringLiteral("no"), QStringLiteral("no")};
    EXPECT_THROW(call(QStringLiteral("chrome_navigate"), {{"url", "http://10.0.0.1/"}}, Access::scoped), ApprovalDeclined);
    EXPECT_THROW(call(QStringLiteral("chrome_use_site"), {{"url", "localhost"}}, Access::scoped), ApprovalDeclined);
    EXPECT_TRUE(sent().empty());
}

// The setting is checked again after the approval, so a "yes" does not carry a step past a switch
// turned off while the card was open.
TEST_F(ChromeTools, BrowserSwitchedOffWhileTheCardWaitsSendsNothing)
{
    startChrome();
    startExtension();
    approvals.answers = {QStringLiteral("yes")};
    // Runs when the card is shown, thus after any check made before asking and before the answer
    // takes effect.
    approvals.onCard = [this] { workspace->setBrowserEnabled(false); };
    EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("chrome_read"), {}, Access::ask); }),
              QStringLiteral("本次对话的浏览器工具已关闭。"));
    EXPECT_TRUE(sent().empty());
}

TEST_F(ChromeTools, ExtensionErrorsPassUnchanged)
{
    errors[QStringLiteral("read")] = QStringLiteral("页面还在加载");
    startChrome();
    startExtension();
    EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("chrome_read"), {}); }), QStringLiteral("页面还在加载"));
    // Only read has a canned error. chooseSite is still answered with "selected t1", so here there
    // is no extension error to pass on.
    EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("chrome_use_site"), {{"site", "x"}}); }), QStringLiteral("(none)"));
}

// The word alone is not enough: the built-in reply "selected t1" is accepted, but "selected"
// without a tab id is reported as having no tab.
TEST_F(ChromeTools, UseSiteNeedsTheSelectedAnswer)
{
    results[QStringLiteral("chooseSite")] = QStringLiteral("selected");
    startChrome();
    startExtension();
    EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("chrome_use_site"), {}); }), ChromeTabPlugin::noTab);
}

// The extension's answer to a screenshot and what the tool should make of it.
struct ShotRow {
    const char* name;
    // JSON as text, since the extension's result is a string, or plain text that is not JSON at
    // all.
    QString reply;
    QString result;  // "<same>" for the reply unchanged
    // No value means that the turn keeps its old picture and that updateVisual is not called.
    std::optional<QString> picture;
    std::optional<QString> summary;
};

void PrintTo(const ShotRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeScreenshots : public ChromeTools, public ::testing::WithParamInterface<ShotRow> {};

QString shot(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Checks the three places a screenshot reaches: the returned text, the turn's picture, and the
// step's summary together with the visual hook.
TEST_P(ChromeScreenshots, AreUnpacked)
{
    results[QStringLiteral("screenshot")] = GetParam().reply;
    int shown = 0;
    ChromeTabTools::Hooks hooks;
    // Captures the counter by reference, which works because call returns only when the tool has
    // finished.
    hooks.updateVisual = [&shown](const ToolCall&, const QString&, const QString&, const QString&, const QJsonObject&) {
        ++shown;
    };
    startChrome(std::move(hooks));
    startExtension();
    // A picture from before, so that a kept one can be told from a replaced one or a cleared one.
    turn.screenshot = QStringLiteral("data:image/png;base64,old");
    const QString result = call(QStringLiteral("chrome_screenshot"), {});
    EXPECT_EQ(result, GetParam().result == u"<same>" ? GetParam().reply : GetParam().result);
    EXPECT_EQ(turn.screenshot, GetParam().picture.value_or(QStringLiteral("data:image/png;base64,old")));
    EXPECT_EQ(shown, GetParam().picture ? 1 : 0);
    EXPECT_EQ(operation()->targetSummary, GetParam().summary);
}

// The text common to the two shop rows. A usable viewport puts one more line in front of it.
const QString body = QStringLiteral("已获取当前网页视口截图。\n标题：商店\nURL: https://shop.example/cart\n\n页面可交互元素：\n[1] 按钮");

// Only some fields are taken as they come. "1280x720" yields the viewport line, "1280 x 720" with
// spaces does not, and an http address in dataURL is not taken as a picture. The summary is the
// address without its scheme, or the title when there is no address: 60 characters are cut to 42
// plus an ellipsis, while exactly 42 stay whole. A reply that is not a JSON object is returned
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Table, ChromeScreenshots,
    ::testing::Values(
        ShotRow{"WithPictureAndViewport",
                shot({{"title", "商店"}, {"url", "https://shop.example/cart"}, {"elements", "[1] 按钮"},
                      {"dataURL", "data:image/jpeg;base64,AAAA"}, {"viewport", "1280x720"}, {"cursor", QJsonObject{{"x", 0.5}}}}),
                QStringLiteral("CSS 视口尺寸：1280x720（点击元素请优先传下方最新编号 id；若必须传坐标 x, y，请严格按此 CSS "
                               "视口宽高定位，切勿按缩放后的截图分辨率手算）\n") + body,
                QStringLiteral("data:image/jpeg;base64,AAAA"), QStringLiteral("shop.example/cart")},
        ShotRow{"ViewportWithSpaces",
                shot({{"title", "商店"}, {"url", "https://shop.example/cart"}, {"elements", "[1] 按钮"},
                      {"dataURL", "http://x/y.png"}, {"viewport", "1280 x 720"}}),
                body, std::nullopt, QStringLiteral("shop.example/cart")},
        ShotRow{"TitleOnly", shot({{"title", QString(60, u'题')}}),
                QStringLiteral("已获取当前网页视口截图。\n标题：") + QString(60, u'题') + QStringLiteral("\nURL: \n\n页面可交互元素：\n"),
                std::nullopt, QString(42, u'题') + QStringLiteral("…")},
        ShotRow{"TitleThatFits", shot({{"title", QString(42, u'题')}}),
                QStringLiteral("已获取当前网页视口截图。\n标题：") + QString(42, u'题') + QStringLiteral("\nURL: \n\n页面可交互元素：\n"),
                std::nullopt, QString(42, u'题')},
        // The step keeps the summary it began with.
        ShotRow{"NotJson", QStringLiteral("截图失败了"), QStringLiteral("<same>"), std::nullopt, QStringLiteral("标注交互元素")},
        ShotRow{"JsonArray", QStringLiteral("[1]"), QStringLiteral("<same>"), std::nullopt, QStringLiteral("标注交互元素")}),
    [](const auto& info) { return std::string(info.param.name); });

// The hand-off needs a person, so it asks even in full access. The trimmed reason becomes the
// card's action, and afterwards the tool reads the page so that the model learns where the user
// left it.
TEST_F(ChromeTools, LoginHandOffAsksInFullAccessAndReportsThePage)
{
    results[QStringLiteral("diagnose")] = QStringLiteral("URL: https://mail.example/inbox\n状态：complete");
    // Longer than the 6,000 characters the report keeps of the controls; the expected result below
    // ends with exactly that many.
    results[QStringLiteral("inspect")] = QString(7000, u'控');
    startChrome();
    startExtension();
    approvals.answers = {QStringLiteral("yes")};
    const QString result = call(QStringLiteral("chrome_wait_for_login"), {{"reason", " 扫码登录 "}}, Access::full);
    EXPECT_EQ(raised, 1);
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().action, QStringLiteral("扫码登录"));
    EXPECT_TRUE(approvals.cards.front().target.startsWith(QStringLiteral("当前 Chrome 活动标签页\n请在 Google Chrome 中亲自完成")));
    EXPECT_TRUE(approvals.cards.front().explicitChoice);
    EXPECT_EQ(approvals.cards.front().icon, QStringLiteral("person.crop.circle"));
    // Here status is sent even in full access, followed by the diagnosis and an inspect with an
    // empty query.
    EXPECT_EQ(sent(), (std::vector<Sent>{{"status", {}}, {"diagnose", {}}, {"inspect", {{"query", ""}}}}));
    EXPECT_EQ(result, QStringLiteral("用户已在外部 Chrome 完成操作并交回控制权。\n\n【当前页面诊断】\nURL: https://mail.example/inbox\n"
                                     "状态：complete\n\n【当前可见交互控件】\n") + QString(6000, u'控'));
    // Taken from the address in the diagnosis, with the scheme left off.
    EXPECT_EQ(operation()->targetSummary, QStringLiteral("mail.example/inbox"));
}

// Reads after the hand-off are a courtesy, so their errors only leave a gap in the report. A
// navigation requested before it is different: if the page cannot be opened, there is nothing to
// hand over and the error is thrown.
TEST_F(ChromeTools, LoginHandOffDropsFailedReadsButNotAFailedNavigation)
{
    errors[QStringLiteral("diagnose")] = QStringLiteral("坏了");
    errors[QStringLiteral("status")] = QStringLiteral("坏了");
    startChrome();
    startExtension();
    approvals.answers = {QStringLiteral("yes")};
    const QString result = call(QStringLiteral("chrome_wait_for_login"), {}, Access::ask);
    // The diagnosis failed and its section is empty, but the heading stays and the controls still
    // follow.
    EXPECT_TRUE(result.contains(QStringLiteral("【当前页面诊断】\n\n\n【当前可见交互控件】\nop:inspect")));

    // The running extension holds a copy of the errors, so it has to be stopped and started again
    // to know this one.
    errors[QStringLiteral("navigate")] = QStringLiteral("打不开");
    bridge.stop();
    startExtension();
    EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("chrome_wait_for_login"), {{"url", "https://a.example"}}, Access::ask); }),
              QStringLiteral("打不开"));
    // Still the one card of the first call: the failed navigation ended the second call before it
    // asked the user to take over.
    EXPECT_EQ(approvals.cards.size(), 1);
}

// After the hand-off, in the scoped mode, the page the user logged into is judged before it is read: a card
// the user declines there, for the tab's page or one of its frames, ends the step as a declined card ends any.
TEST_F(ChromeTools, LoginHandOffReportsACardDeclinedAfterIt)
{
    struct Row {
        const char* name;
        QString page;
        QJsonArray frames;
        QString card;
    };
    const Row rows[] = {
        {"a_frame_on_a_private_network", QStringLiteral("https://a.example/"), {QStringLiteral("http://192.168.1.1/admin")},
         QStringLiteral("http://192.168.1.1/admin\n（页面 https://a.example/ 中的框架）")},
        {"the_page_on_this_machine", QStringLiteral("http://127.0.0.1:8080/"), {}, QStringLiteral("http://127.0.0.1:8080/")},
    };
    startChrome();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row is captured by value, so the handler does not depend on the loop's reference.
        // Its replies list the frames each time, status included, so a frame can be judged as
        // early as the page.
        bridge.start([row](const QJsonObject& request, const std::string&) {
            const QString op = request.value(QStringLiteral("op")).toString();
            QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
            reply.insert(QStringLiteral("result"), op == u"status" ? QStringLiteral("t4 ") + row.page : QStringLiteral("op:") + op);
            reply.insert(QStringLiteral("frames"), row.frames);
            return std::optional(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
        });
        approvals.cards.clear();
        // The first answer accepts the hand-off, the second declines the card for the page or
        // frame that comes after it.
        approvals.answers = {QStringLiteral("yes"), QStringLiteral("no")};
        // The message names the diagnosis because that is the first read after the hand-off, so
        // the declined card belongs to it.
        EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("chrome_wait_for_login"), {}, Access::scoped); }),
                  QStringLiteral("你已拒绝「诊断 Chrome 页面控制台与网络」，任务已停止。"));
        ASSERT_EQ(approvals.cards.size(), 2);
        EXPECT_EQ(approvals.cards.back().target, row.card);
        // Nothing of the page was read.
        for (const Sent& step : sent())
            EXPECT_EQ(step.first, QStringLiteral("status"));
        // The next row starts the bridge again with its own page and frames.
        bridge.stop();
    }
}

TEST_F(ChromeTools, LocalPreviewOpensInChromeWithoutTheBridge)
{
    // A google-chrome of our own on PATH records what it was asked to open.
    const QString bin = bridge.root() + QStringLiteral("/path");
    const QString opened = bridge.root() + QStringLiteral("/opened");
    // The script needs only /bin/sh and the shell's own echo, so it still runs when PATH holds
    // nothing but its directory.
    writeFile(bin + QStringLiteral("/google-chrome"), "#!/bin/sh\necho \"$@\" > '" + opened.toUtf8() + "'\n");
    // A newly written file is not executable; without this the program could not be started.
    QFile::setPermissions(bin + QStringLiteral("/google-chrome"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // PATH belongs to the whole process, so it is saved here and put back at the end for the tests
    // that follow.
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8());
    // Has to precede startChrome, which chooses the lookup and launch functions from it.
    realChrome = true;
    startChrome();  // no extension: the bridge is not needed
    const QString page = folder + QStringLiteral("/index.html");
    writeFile(page, "<h1>hi</h1>");
    const QString result = call(QStringLiteral("chrome_navigate"), {{"url", page}}, Access::full);
    EXPECT_EQ(result, QStringLiteral("已在 Chrome 打开本地预览：") + page);
    // Opening the preview also records the file's URL among the turn's granted pages.
    EXPECT_TRUE(turn.grants.pages.contains(QUrl::fromLocalFile(page)));
    // The launched script runs on its own, so its file may appear after call has returned. Wait up
    // to five seconds for it to have content.
    EXPECT_TRUE(pumpUntil([&] { return !readFile(opened).isEmpty(); }, 5000));
    EXPECT_EQ(readFile(opened).trimmed(), QUrl::fromLocalFile(page).toString().toUtf8());

    // With no Chrome on PATH.
    qputenv("PATH", QFile::encodeName(bridge.root() + QStringLiteral("/none")));
    EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("chrome_navigate"), {{"url", page}}, Access::full); }),
              ChromeTabTools::noChrome);
    qputenv("PATH", savedPath);
}

}  // namespace

namespace {

// Detaching belongs to the run recorded as chromeOwner. Another run's request must send nothing,
// and the owner's sends one detach and clears the record.
TEST(ChromeDetach, TheLockSendsDetachForTheRunThatAttached)
{
    FakeChromeBridge bridge;
    bridge.writeManifests();
    bridge.startAnswering(QStringLiteral("ok"));
    auto plugin = std::make_shared<const ChromeTabPlugin>(bridge.setup());
    UIAutomationLock lock;
    // The lambda keeps its own reference to the plugin, so the detacher stays usable for as long
    // as the lock holds it.
    lock.chromeDetacher = [plugin] { return ChromeTabTools::detach(plugin); };
    const QUuid run = QUuid::createUuid();
    lock.chromeOwner = run;
    // A fresh id that is not the owner's: nothing may reach the extension.
    async::runBlocking(lock.detachChrome(QUuid::createUuid()));
    EXPECT_TRUE(bridge.requests().empty());
    async::runBlocking(lock.detachChrome(run));
    ASSERT_EQ(bridge.requests().size(), 1u);
    EXPECT_EQ(bridge.requests().front().value(QStringLiteral("op")).toString(), QStringLiteral("detach"));
    EXPECT_FALSE(lock.chromeOwner.has_value());
    bridge.stop();
    // The first detach cleared the owner. Without setting it again, the next call would have
    // nothing to detach and would not test the stopped bridge.
    lock.chromeOwner = run;
    // A run may end after the extension has gone, so a detach that cannot be delivered must not
    // turn into an error.
    EXPECT_NO_THROW(async::runBlocking(lock.detachChrome(run)));
}

// Where the tab is, in the scoped mode: the extension's status before the step, and the address
// its reply names after it.
struct PlaceRow {
    const char* name;
    Access mode;
    QString before;  // the tab's address as the step begins
    QString after;   // where the reply says the tab is
    // Targets of the cards expected, in order; one "yes" is supplied for each.
    QStringList cards;
};

TEST_F(ChromeTools, AStepIsJudgedWhereItsTabIsBeforeAndAfter)
{
    // The loopback row has the same address before and after yet expects one card, since approval
    // before the step also covers the reply. In moved_there_during_the_step the first address is
    // public, so the only card is for where the tab ended up. A name that does not resolve cannot
    // be shown to be public and is asked about too.
    const PlaceRow rows[] = {
        {"public", Access::scoped, "https://a.example/", "https://a.example/next", {}},
        {"loopback", Access::scoped, "http://127.0.0.1:8080/admin", "http://127.0.0.1:8080/admin", {"http://127.0.0.1:8080/admin"}},
        {"private_name", Access::scoped, "http://router.example/", "", {"http://router.example/"}},
        {"name_that_does_not_resolve", Access::scoped, "https://nowhere.example/", "", {"https://nowhere.example/"}},
        {"moved_there_during_the_step", Access::scoped, "https://a.example/", "http://10.0.0.1/", {"http://10.0.0.1/"}},
        {"full_access", Access::full, "http://127.0.0.1/", "http://127.0.0.1/", {}},
    };
    startChrome();
    for (const PlaceRow& row : rows) {
        SCOPED_TRACE(row.name);
        bridge.start([row](const QJsonObject& request, const std::string&) {
            const QString op = request.value(QStringLiteral("op")).toString();
            QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
            if (op == u"status") {
                reply.insert(QStringLiteral("result"), QStringLiteral("t4 ") + row.before);
            } else {
                reply.insert(QStringLiteral("result"), QStringLiteral("正文"));
                // Where the tab is once the step has run. The tool judges this address before it
                // hands the text on.
                reply.insert(QStringLiteral("url"), row.after);
            }
            return std::optional(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
        });
        approvals.cards.clear();
        approvals.answers = QStringList(row.cards.size(), QStringLiteral("yes"));
        EXPECT_EQ(call(QStringLiteral("chrome_read"), {}, row.mode), QStringLiteral("正文"));
        EXPECT_EQ(approvals.targets(), row.cards);
        for (const QString& action : approvals.actions())
            EXPECT_EQ(action, QStringLiteral("读取当前 Chrome 网页"));
        // Read raw from the bridge, because sent() strips the expectations checked here.
        const std::vector<QJsonObject> requests = bridge.requests();
        ASSERT_FALSE(requests.empty());
        const QJsonObject read = requests.back();
        // Only the scoped rows judge the tab's place beforehand, so only they are checked for
        // these fields.
        if (row.mode == Access::scoped) {
            // The extension runs the step only while the tab is still where it was judged.
            EXPECT_EQ(read.value(QStringLiteral("expectTab")).toString(), QStringLiteral("t4"));
            EXPECT_EQ(read.value(QStringLiteral("expectUrl")).toString(), row.before);
        }
        bridge.stop();
    }
}

// The user's own app on this machine: the origin allowed at the first card stays allowed for the
// turn's later steps, and no other port, scheme or host, nor the next turn, inherits it.
TEST_F(ChromeTools, ALocalOriginAllowedOnceStaysAllowedForTheTurn)
{
    startChrome();
    // The fake tab's address, shared so that both the handler and the test body can move it.
    auto where = std::make_shared<QString>(QStringLiteral("http://localhost:5173/editor.html"));
    bridge.start([where](const QJsonObject& request, const std::string&) {
        const QString op = request.value(QStringLiteral("op")).toString();
        QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
        if (op == u"status") {
            reply.insert(QStringLiteral("result"), QStringLiteral("t4 ") + *where);
        } else {
            // The tab follows a navigation, so later status looks report the new page as a real
            // tab would.
            if (op == u"navigate")
                *where = request.value(QStringLiteral("url")).toString();
            reply.insert(QStringLiteral("result"), QStringLiteral("op:") + op);
            reply.insert(QStringLiteral("url"), *where);
        }
        return std::optional(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    });
    const QString editor = QStringLiteral("http://localhost:5173/editor.html");
    // More answers than the five cards expected in this test, so an unwanted card is answered and
    // then shows up in the targets.
    approvals.answers = QStringList(8, QStringLiteral("yes"));
    call(QStringLiteral("chrome_navigate"), {{"url", editor}}, Access::scoped);
    call(QStringLiteral("chrome_inspect"), {}, Access::scoped);
    call(QStringLiteral("chrome_read"), {}, Access::scoped);
    call(QStringLiteral("chrome_scroll"), {{"direction", "down"}}, Access::scoped);
    call(QStringLiteral("chrome_navigate"), {{"url", "http://localhost:5173/other.html"}}, Access::scoped);
    // Five steps but one card, for the first navigation. The second one goes to another path of
    // the same origin and is covered too.
    EXPECT_EQ(approvals.targets(), QStringList{editor});

    struct Elsewhere {
        const char* name;
        QString address;
    };
    const Elsewhere rows[] = {
        {"another_port", QStringLiteral("http://localhost:8080/editor.html")},
        {"another_scheme", QStringLiteral("https://localhost:5173/editor.html")},
        {"another_host", QStringLiteral("http://127.0.0.1:5173/editor.html")},
    };
    for (const Elsewhere& row : rows) {
        SCOPED_TRACE(row.name);
        approvals.cards.clear();
        *where = row.address;
        call(QStringLiteral("chrome_read"), {}, Access::scoped);
        EXPECT_EQ(approvals.targets(), QStringList{row.address});
    }

    approvals.cards.clear();
    // The allowance lives in the turn, so a new turn forgets it and the first address is asked
    // about again.
    turn = ToolTurn{};
    *where = editor;
    call(QStringLiteral("chrome_read"), {}, Access::scoped);
    EXPECT_EQ(approvals.targets(), QStringList{editor});
}

// The tab moves to a private address during the step, so the read has already run when the card
// appears. Declining must then keep its text from the caller: the call throws instead of returning
// it.
TEST_F(ChromeTools, ADeclinedLocalPageIsNotHandedOn)
{
    startChrome();
    bridge.start([](const QJsonObject& request, const std::string&) {
        const QString op = request.value(QStringLiteral("op")).toString();
        QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
        reply.insert(QStringLiteral("result"), op == u"status" ? QStringLiteral("t4 https://a.example/") : QStringLiteral("内网正文"));
        reply.insert(QStringLiteral("url"), QStringLiteral("http://192.168.1.1/"));
        return std::optional(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    });
    approvals.answers = {QStringLiteral("no")};
    EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("chrome_read"), {}, Access::scoped); }),
              QStringLiteral("你已拒绝「读取当前 Chrome 网页」，任务已停止。"));
}

TEST_F(ChromeTools, ATabThatMovedAfterTheLookIsLookedAtAgain)
{
    startChrome();
    // Shared with the handler and atomic, so that the count stays correct even if the handler runs
    // on another thread than the test.
    auto looks = std::make_shared<std::atomic<int>>(0);
    bridge.start([looks](const QJsonObject& request, const std::string&) {
        const QString op = request.value(QStringLiteral("op")).toString();
        QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
        // The increment comes before the comparison, so the first look counts as 1 and gets the
        // public address, and later ones get the local address.
        if (op == u"status") {
            // The first look sees the public page; by the step the tab is on this machine.
            reply.insert(QStringLiteral("result"), ++*looks == 1 ? QStringLiteral("t4 https://a.example/")
                                                                 : QStringLiteral("t4 http://127.0.0.1/"));
        } else if (request.value(QStringLiteral("expectUrl")).toString() == u"https://a.example/") {
            // An error that comes with "moved" says that the step did not run. The tool then looks
            // and judges again instead of passing the error on.
            reply.insert(QStringLiteral("error"), QStringLiteral("标签页的网址在检查之后变了，操作没有执行。"));
            reply.insert(QStringLiteral("moved"), QStringLiteral("http://127.0.0.1/"));
        } else {
            reply.insert(QStringLiteral("result"), QStringLiteral("本机正文"));
        }
        return std::optional(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    });
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_EQ(call(QStringLiteral("chrome_read"), {}, Access::scoped), QStringLiteral("本机正文"));
    EXPECT_EQ(approvals.targets(), QStringList{QStringLiteral("http://127.0.0.1/")});
    // One look before the refused attempt and one before the repeated one; more would mean
    // needless retries.
    EXPECT_EQ(looks->load(), 2);
}

TEST_F(ChromeTools, TheSwitchCardNamesTheTab)
{
    // The result is JSON carried as a string. The usual "op:tabInfo" is not JSON, which is why the
    // SwitchTab row of the card table shows only the tab's number.
    results[QStringLiteral("tabInfo")] = QStringLiteral(R"({"id":12,"title":"路由器设置","url":"http://192.168.1.1/"})");
    startChrome();
    startExtension();
    // The scoped mode asks as well, because the tab being switched to is on a private address.
    for (const Access mode : {Access::ask, Access::scoped}) {
        approvals.cards.clear();
        approvals.answers = {QStringLiteral("yes")};
        call(QStringLiteral("chrome_switch_tab"), {{"tab_id", 12}}, mode);
        EXPECT_EQ(approvals.targets(), QStringList{QStringLiteral("路由器设置\nhttp://192.168.1.1/")});
        // The switch is the last request, and it carries the address shown on the card, which ties
        // the approval to that page and not merely to tab 12.
        const QJsonObject sentSwitch = bridge.requests().back();
        EXPECT_EQ(sentSwitch.value(QStringLiteral("expectUrl")).toString(), QStringLiteral("http://192.168.1.1/"));
    }
}

}  // namespace
