/*
 * Drives the Chrome tools against a real browser and checks both their replies and what the
 * fixture pages report afterwards. The fixture starts Chrome with a hook that records monitor
 * pictures; tests then send tool calls through call or failure and pick ids or points out of the
 * text chrome_inspect returns. One long walk runs once per access mode, and its steps build on the
 * page state left by earlier ones. The other tests cover credential boxes, a hung page, refused
 * addresses, a killed host process and the monitor's frame task. Each opens its page first,
 * because the later calls act on the page already open.
 */
#include "LiveChromeTools.h"
#include "agent/calls/UIAutomationLock.h"
#include "monitor/ChromeFrames.h"
#include "monitor/ChromePreview.h"
#include "support/EventPump.h"
#include "platform/ChromeApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>

#include <csignal>

// The Chrome tools end to end: the app's tools through ToolDispatcher::invoke,
// the real host, our extension in Debian's chromium, and fixture pages served
// on 127.0.0.1.

// Access lives in the global namespace, where the printer looks for it.
static void PrintTo(Access mode, std::ostream* out)
{
    *out << (mode == Access::ask ? "ask" : mode == Access::scoped ? "scoped" : "full");
}

namespace {

using namespace tooltest;


// The helpers parse nothing but the listing text they are given, so a point is only as fresh as
// its list, while an id may be used again after later listings.
class ChromeLive : public livechrome::Tools {
protected:
    QStringList visuals;  // the data URLs handed to the monitor

    void SetUp() override
    {
        ToolFixture::SetUp();
        ChromeTabTools::Hooks hooks;
        // Set before startChrome, which takes the hooks by move. Only the fourth argument, the
        // data URL, is kept, so a test can compare it with turn.screenshot.
        hooks.updateVisual = [this](const ToolCall&, const QString&, const QString&, const QString& dataURL,
                                    const QJsonObject&) { visuals.append(dataURL); };
        startChrome(std::move(hooks));
    }

    // The id the control list gives the control labelled label.
    static QString controlId(const QString& list, const QString& label)
    {
        // The part [^「]* skips the control's kind without running past the first quoted label. For
        // 问候按钮, an entry such as "[c12] 按钮「问候按钮」 (40, 80)" yields c12. The label is escaped
        // because it may hold regex characters. Without a match the result is an empty string,
        // which callers test before relying on the id.
        const QRegularExpression line(QStringLiteral("\\[(c\\d+)\\] [^「]*「") + QRegularExpression::escape(label) +
                                      QStringLiteral("」 \\((-?\\d+), (-?\\d+)\\)"));
        return line.match(list).captured(1);
    }
    static QPoint controlPoint(const QString& list, const QString& label)
    {
        // The minus sign is allowed because a listed coordinate can be negative. When nothing
        // matches, both captures are empty and toInt makes them 0, so a missing label gives the
        // point (0, 0) and not an error.
        const QRegularExpression line(QStringLiteral("「") + QRegularExpression::escape(label) +
                                      QStringLiteral("」 \\((-?\\d+), (-?\\d+)\\)"));
        const QRegularExpressionMatch match = line.match(list);
        return {match.captured(1).toInt(), match.captured(2).toInt()};
    }
};

class ChromeLiveModes : public ChromeLive, public ::testing::WithParamInterface<Access> {};

// Order matters throughout: the ids in controls are taken once and used until the form is
// submitted, and each action is confirmed by reading the page again, so the page's own text proves
// the effect and not just the tool's reply.
TEST_P(ChromeLiveModes, EveryToolWorksOnTheRealPage)
{
    const Access mode = GetParam();
    // The ask mode raises cards along this walk, the click's among them, and no answers are queued
    // for them here.
    approvals.approveUnplanned = true;

    const QString opened = call(QStringLiteral("chrome_navigate"), {{"url", url("index.html")}}, mode);
    EXPECT_TRUE(opened.contains(QStringLiteral("网页已打开：") + url("index.html"))) << opened.toStdString();
    EXPECT_TRUE(opened.contains(u"夹具首页")) << opened.toStdString();

    const QString tabs = call(QStringLiteral("chrome_tabs"), {}, mode);
    // The listing shows a tab as its number in brackets and then its title. The number is captured
    // here and passed to chrome_switch_tab as an integer, not as text.
    const QRegularExpressionMatch tab = QRegularExpression(QStringLiteral("\\[(\\d+)\\] 夹具首页")).match(tabs);
    ASSERT_TRUE(tab.hasMatch()) << tabs.toStdString();
    EXPECT_EQ(call(QStringLiteral("chrome_use_site"), {{"site", url("index.html")}}, mode),
              QStringLiteral("已连接 Chrome 标签页，可直接读取、检查控件、截图或操作。"));
    const QString switched = call(QStringLiteral("chrome_switch_tab"), {{"tab_id", tab.captured(1).toLongLong()}}, mode);
    EXPECT_TRUE(switched.contains(QStringLiteral("已切换到标签页 #") + tab.captured(1))) << switched.toStdString();

    const QString read = call(QStringLiteral("chrome_read"), {}, mode);
    EXPECT_TRUE(read.startsWith(QStringLiteral("标题：夹具首页\nURL: ") + url("index.html"))) << read.toStdString();
    EXPECT_TRUE(read.contains(u"这是一段可以读取的正文。"));
    EXPECT_FALSE(read.contains(u"console.error"));  // script text is not page text

    const QString controls = call(QStringLiteral("chrome_inspect"), {}, mode);
    for (const QString& label : {QStringLiteral("问候按钮"), QStringLiteral("搜索内容"), QStringLiteral("城市"), QStringLiteral("前往第二页")})
        EXPECT_FALSE(controlId(controls, label).isEmpty()) << label.toStdString() << "\n" << controls.toStdString();
    EXPECT_TRUE(call(QStringLiteral("chrome_inspect"), {{"query", "城市"}}, mode).contains(u"下拉框「城市」"));

    const QString shot = call(QStringLiteral("chrome_screenshot"), {}, mode);
    EXPECT_TRUE(shot.contains(u"标题：夹具首页")) << shot.toStdString();
    EXPECT_TRUE(shot.contains(u"问候按钮"));
    // Asserted, not expected, because the lines below dereference the optional; the && also keeps
    // startsWith from running on an empty one.
    ASSERT_TRUE(turn.screenshot && turn.screenshot->startsWith(u"data:image/png;base64,"));
    QImage picture;
    // section(',', 1) keeps all that follows the first comma, which is the base64 payload after
    // the "data:image/png;base64" header.
    ASSERT_TRUE(picture.loadFromData(QByteArray::fromBase64(turn.screenshot->section(u',', 1).toLatin1()), "PNG"));
    EXPECT_GT(picture.width(), 600);
    EXPECT_GT(picture.height(), 300);
    // Comparing whole lists shows that the monitor got exactly one picture so far and that it is
    // the same one the turn holds. The check after it makes sure the picture's data does not leak
    // into the text reply.
    EXPECT_EQ(visuals, QStringList{*turn.screenshot});
    EXPECT_FALSE(shot.contains(u"data:image"));

    // The same ids stay valid across listings.
    const QString hello = controlId(controls, QStringLiteral("问候按钮"));
    EXPECT_EQ(controlId(call(QStringLiteral("chrome_inspect"), {}, mode), QStringLiteral("问候按钮")), hello);
    const QString clicked = call(QStringLiteral("chrome_click"), {{"id", hello}}, mode);
    EXPECT_TRUE(clicked.contains(u"已点击按钮「问候按钮」")) << clicked.toStdString();
    EXPECT_TRUE(clicked.contains(u"标题：已点击问候")) << clicked.toStdString();

    // Coordinates from a fresh list (the first real click may move the viewport).
    const QPoint corner = controlPoint(call(QStringLiteral("chrome_inspect"), {}, mode), QStringLiteral("坐标按钮"));
    call(QStringLiteral("chrome_click"), {{"x", corner.x()}, {"y", corner.y()}}, mode);
    EXPECT_TRUE(call(QStringLiteral("chrome_read"), {}, mode).contains(u"坐标点击生效"));

    const QString box = controlId(controls, QStringLiteral("搜索内容"));
    const QString filled = call(QStringLiteral("chrome_fill"), {{"id", box}, {"text", "春天"}}, mode);
    // The count is of characters, not bytes: 春天 is 2 characters but 6 bytes in UTF-8.
    EXPECT_TRUE(filled.contains(u"输入 2 个字符")) << filled.toStdString();
    EXPECT_TRUE(call(QStringLiteral("chrome_read"), {}, mode).contains(u"输入：春天"));

    const QString city = controlId(controls, QStringLiteral("城市"));
    EXPECT_EQ(call(QStringLiteral("chrome_select"), {{"id", city}, {"text", "上海"}}, mode),
              QStringLiteral("已在下拉框「城市」选择「上海」。"));
    EXPECT_TRUE(call(QStringLiteral("chrome_read"), {}, mode).contains(u"选择：上海"));
    // A choice that does not exist must fail and list the real options, so the caller can pick one
    // of them.
    EXPECT_TRUE(failure(QStringLiteral("chrome_select"), {{"id", city}, {"text", "拉萨"}}, mode).contains(u"可选项：北京、上海、广州"));

    call(QStringLiteral("chrome_press_key"), {{"key", "Escape"}}, mode);
    EXPECT_TRUE(call(QStringLiteral("chrome_read"), {}, mode).contains(u"按键：Escape（真实）"));

    EXPECT_TRUE(call(QStringLiteral("chrome_scroll"), {{"direction", "down"}}, mode).startsWith(u"已向下滚动页面"));
    EXPECT_TRUE(call(QStringLiteral("chrome_scroll"), {{"direction", "up"}}, mode).startsWith(u"已向上滚动页面"));

    const QString diagnosis = call(QStringLiteral("chrome_diagnose"), {}, mode);
    EXPECT_TRUE(diagnosis.contains(u"加载状态：已完成")) << diagnosis.toStdString();
    EXPECT_TRUE(diagnosis.contains(u"夹具控制台错误")) << diagnosis.toStdString();
    EXPECT_TRUE(diagnosis.contains(QStringLiteral("404 GET ") + url("missing-script.js"))) << diagnosis.toStdString();
    EXPECT_TRUE(diagnosis.contains(u"密码框：有")) << diagnosis.toStdString();

    const QString waited = call(QStringLiteral("chrome_wait"), {{"seconds", 5}, {"text", "延迟出现的文字"}}, mode);
    EXPECT_TRUE(waited.startsWith(u"页面已出现「延迟出现的文字」")) << waited.toStdString();

    const QString submitted = call(QStringLiteral("chrome_fill"), {{"id", box}, {"text", "夏天"}, {"submit", true}}, mode);
    EXPECT_TRUE(submitted.contains(u"并按回车提交")) << submitted.toStdString();
    // Submitting leaves the page, so the test waits for the new address before it reads; an
    // earlier read could still see the old form.
    const QString result = call(QStringLiteral("chrome_wait"), {{"seconds", 5}, {"url_contains", "result.html"}}, mode);
    EXPECT_TRUE(result.contains(u"URL 已包含「result.html」")) << result.toStdString();
    EXPECT_TRUE(call(QStringLiteral("chrome_read"), {}, mode).contains(u"查询：夏天"));

    // The login hand-off opens the page, waits for the user, then reports it.
    const QString handedBack = call(QStringLiteral("chrome_wait_for_login"), {{"url", url("login.html")}}, mode);
    EXPECT_TRUE(handedBack.contains(QStringLiteral("URL: ") + url("login.html"))) << handedBack.toStdString();
    EXPECT_TRUE(handedBack.contains(u"凭据输入框「密码」")) << handedBack.toStdString();
    EXPECT_TRUE(approvals.actions().contains(QStringLiteral("请在 Chrome 中完成登录或验证")));

    // Full access must have raised no card for any step before the hand-off, which asks in this
    // mode too because only the user can log in.
    if (mode == Access::full)
        EXPECT_EQ(approvals.cards.size(), 1);  // the hand-off only
    if (mode == Access::ask)
        EXPECT_TRUE(approvals.actions().contains(QStringLiteral("点击 Chrome 页面元素")));

    EXPECT_TRUE(async::runBlocking(plugin->diagnosis()).startsWith(u"Chrome 浏览器代理已就绪（CDP 真机模式），当前活动网站：site.test"));
}

// The lambda supplies the last part of each test's name, so a failure reads .../ask, .../scoped or
// .../full where it would otherwise end in an index.
INSTANTIATE_TEST_SUITE_P(Modes, ChromeLiveModes, ::testing::Values(Access::ask, Access::scoped, Access::full),
                         [](const auto& info) {
                             return std::string(info.param == Access::ask      ? "ask"
                                                : info.param == Access::scoped ? "scoped"
                                                                               : "full");
                         });

TEST_F(ChromeLive, CredentialFieldsAreLeftToTheUser)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("login.html")}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    const QString password = controlId(controls, QStringLiteral("密码"));
    // Stops here if the box was not listed, since an empty id would make the fill below fail for
    // an unrelated reason.
    ASSERT_FALSE(password.isEmpty()) << controls.toStdString();
    const QString refusal = QStringLiteral("出于安全考虑，密码、验证码与支付卡号等凭据请由用户在 Chrome 中亲自输入。");
    EXPECT_EQ(failure(QStringLiteral("chrome_fill"), {{"id", password}, {"text", "hunter2"}}), refusal);
    // Typing key by key into the focused field is refused too.
    call(QStringLiteral("chrome_click"), {{"id", password}});
    // A letter, a paste and a deletion are tried, because each would change the box by a different
    // route. Tab, tried next, is let through: it only moves the focus on.
    for (const char* key : {"h", "Control+V", "Backspace"})
        EXPECT_EQ(failure(QStringLiteral("chrome_press_key"), {{"key", key}}), refusal) << key;
    EXPECT_TRUE(call(QStringLiteral("chrome_press_key"), {{"key", "Tab"}}).startsWith(u"已在页面按下 Tab"));
    // The account box next to it takes text.
    EXPECT_TRUE(call(QStringLiteral("chrome_fill"), {{"id", controlId(controls, QStringLiteral("账号"))}, {"text", "amy"}})
                    .contains(u"输入 3 个字符"));
}

TEST_F(ChromeLive, AStalledOperationEndsByItsDeadlineAndTheBridgeGoesOn)
{
    // A page on another site (its own renderer) that hangs after loading.
    const QString stalled = QStringLiteral("http://localhost:") + QString::number(pages.port()) + QStringLiteral("/stall.html");
    call(QStringLiteral("chrome_navigate"), {{"url", stalled}});
    // Gives the page time to hang after its load, so the read below meets a page that no longer
    // answers.
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    QElapsedTimer clock;
    clock.start();
    const QString error = failure(QStringLiteral("chrome_read"));
    EXPECT_TRUE(error.startsWith(u"Chrome 操作超时")) << error.toStdString();
    // The two bounds frame the deadline: over 18 s the operation was not cut off in time, and
    // under 10 s it failed for some reason other than waiting.
    EXPECT_LT(clock.elapsed(), 18000);
    EXPECT_GT(clock.elapsed(), 10000);

    EXPECT_TRUE(call(QStringLiteral("chrome_tabs")).contains(u"stall.html"));
    call(QStringLiteral("chrome_navigate"), {{"url", url("second.html")}});
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
}

TEST_F(ChromeLive, OnlyWebAddressesAreOpened)
{
    // A bare host and port is a web address; other schemes never reach the tab.
    const QString bare = QStringLiteral("127.0.0.1:") + QString::number(pages.port()) + QStringLiteral("/second.html");
    EXPECT_TRUE(call(QStringLiteral("chrome_navigate"), {{"url", bare}}).contains(u"标题：夹具第二页"));
    const QString webOnly = QStringLiteral("只能在 Chrome 打开 http 或 https 网址。");
    const struct {
        const char* address;
        QString error;
    } refused[] = {
        {"javascript:document.title='x'", webOnly},
        {"data:text/html,<p>x</p>", webOnly},
        {"chrome://settings/", webOnly},
        {"file:///etc/passwd", QStringLiteral("只能预览本地 HTML 或 SVG 文件。")},  // the app's own preview rule
    };
    for (const auto& row : refused)
        EXPECT_EQ(failure(QStringLiteral("chrome_navigate"), {{"url", row.address}}), row.error) << row.address;
    // Reads the page after all the refusals. Had the javascript: address run, the title would now
    // be x; had another one opened, this page would be gone.
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).startsWith(u"标题：夹具第二页"));
}

TEST_F(ChromeLive, WhenTheHostEndsTheExtensionConnectsAgain)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("second.html")}});
    // The host Chrome started for this test is the one working in this test's bridge folder.
    const QString folder = QFileInfo(plugin->socketPath()).canonicalPath();
    qint64 host = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        const QString process = QStringLiteral("/proc/") + entry;
        // Both conditions are needed: the working folder ties the process to this test's bridge,
        // and the executable's name tells the host from anything else running there. A process
        // whose links cannot be read gives empty targets and does not match.
        if (number && QFileInfo(process + QStringLiteral("/cwd")).symLinkTarget() == folder &&
            QFileInfo(process + QStringLiteral("/exe")).symLinkTarget().endsWith(u"/TamselChromeHost"))
            host = pid;
    }
    // Must stop the test before the kill: pid 0 would send SIGTERM to the test's own process
    // group.
    ASSERT_GT(host, 0);
    ::kill(pid_t(host), SIGTERM);
    // The socket file's disappearance marks the host's end. Reading before that could still reach
    // the old host and miss the not-connected reply.
    ASSERT_TRUE(pumpUntil([&] { return !QFileInfo::exists(plugin->socketPath()); }, 10000));
    EXPECT_EQ(failure(QStringLiteral("chrome_read")), ChromeTabPlugin::notConnectedText(QStringLiteral("Chromium")));
    // Chrome starts a new host when the extension opens its port again.
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(plugin->socketPath()); }, 20000));
    // No navigation comes first, so this also shows that the tab opened before the kill is still
    // the one being used.
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
}

TEST_F(ChromeLive, TheMonitorsFramesComeFromRealScreenshots)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("second.html")}});
    // The run loop's snapshot of the call, then the frame task it starts after the call.
    std::optional<ChatOperation> operation = workspace->sessions().of(context).runOperation();
    ASSERT_TRUE(operation);
    operation->extras().visualSnapshot = OperationVisualSnapshot{};
    operation->extras().visualSnapshot->source = OperationVisualSnapshot::Source::chrome;
    // The operation was edited as a local value, so it is put back into the session before the
    // frame task starts.
    workspace->sessions().of(context).setRunOperation(*operation);
    workspace->sessions().of(context).session().monitor.latestVisualOperation = operation->id;

    UIAutomationLock lock;
    // Makes this run the owner of Chrome, as the chromeOwner service will report. The services
    // refer to lock and saved by reference, so both have to outlive the frame task's use of them.
    lock.chromeOwner = runID;
    QStringList saved;
    chromeframes::Services services;
    services.reserve = [&lock](CancellationToken token) { return lock.reserve(std::move(token)); };
    services.chromeOwner = [&lock] { return lock.chromeOwner; };
    services.request = chromepreview::screenshot(plugin);
    // Takes the place of real picture storage: it records the data URL and hands back a reference
    // with a fresh id, which is enough for the snapshot to gain an image.
    services.savePicture = [&saved](const QString& dataURL) -> QCoro::Task<std::optional<ChatImageReference>> {
        saved.append(dataURL);
        co_return ChatImageReference{QUuid::createUuid(), QStringLiteral("frame"), ChatImageReference::Format::png};
    };
    ASSERT_TRUE(chromeframes::start(*workspace, context, std::move(services)));
    ASSERT_TRUE(pumpUntil([&] { return !saved.isEmpty(); }, 10000));
    QImage picture;
    ASSERT_TRUE(saved.front().startsWith(u"data:image/png;base64,"));
    EXPECT_TRUE(picture.loadFromData(QByteArray::fromBase64(saved.front().section(u',', 1).toLatin1()), "PNG"));
    EXPECT_GT(picture.width(), 600);
    // A saved picture is not yet a shown one, so this waits for the snapshot as well. The
    // operation is fetched anew on each pass because the local one above does not follow the
    // session's changes.
    ASSERT_TRUE(pumpUntil([&] {
        const std::optional<ChatOperation> now = workspace->sessions().of(context).runOperation();
        return now && now->visualSnapshot() && now->visualSnapshot()->image
               && now->visualSnapshot()->targetLabel == QStringLiteral("夹具第二页");
    }));
}

}  // namespace
