/*
 * Runs the in-app browser tools over fake tabs whose scripts are answered by the test. The helper
 * call() records the step, starts the tool and pumps the event loop, finishing the page loads it
 * asks for, until the task is done or the rounds run out. Approval answers are queued before a
 * call and the cards inspected after it. Grants live in the shared turn and carry over from call
 * to call until a test clears them. The onCard hook changes the page while a card is up, which is
 * how the checks after an approval are reached.
 */
#include "ToolTestSupport.h"
#include "web/FakeBrowserPage.h"

#include "base/Text.h"
#include "tools/InAppBrowserTools.h"
#include "tools/ToolSchemas.h"

#include <QJsonArray>

using namespace tooltest;

namespace {

const QUrl site(QStringLiteral("https://example.com/a"));

// Builds one entry in the shape the listing script answers with. The empty href adds nothing to
// the inspected text, which reads "S-0 · 按钮 · 提交".
QJsonObject control(const QString& id, const QString& kind, const QString& label)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("kind"), kind}, {QStringLiteral("label"), label},
            {QStringLiteral("href"), QString()}};
}

// The in-app browser family over fake pages: the scripts' answers are the test's.
class InAppBrowserToolsTest : public ToolFixture {
protected:
    FakeBrowser fake;
    QJsonArray listing{control(QStringLiteral("S-0"), QStringLiteral("按钮"), QStringLiteral("提交")),
                       control(QStringLiteral("S-1"), QStringLiteral("文本框"), QStringLiteral("姓名"))};
    std::function<QJsonValue(const QJsonObject& args)> action;  // none: the control is still there
    // Counts how often the tools await the callback passed in SetUp. It completes at once, so no
    // call is held up by it.
    int frames = 0;
    std::optional<OperationVisualSnapshot> snapshot;  // the first snapshot of each call's step

    void SetUp() override
    {
        ToolFixture::SetUp();
        browserConnected = true;
        dispatcher->add(std::make_unique<InAppBrowserTools>(fake.browser, [this](const RunContext&) -> QCoro::Task<> {
            ++frames;
            co_return;
        }));
        answerScripts(fake.selectedPage());
    }

    // Has to be called for each tab a test adds, because the handler sits on one page. It reads
    // that page's address when the script runs, so a later move shows up in the answer.
    void answerScripts(FakeBrowserPage& page)
    {
        // A script that matches none of the three functions gets a null answer, still wrapped as a
        // success.
        page.script = [this, &page](const QString& script) -> QJsonValue {
            QJsonValue answer;
            // Told apart by the shared page script's function each one calls.
            if (script.contains(u"return tamselReadPage("))
                answer = QJsonObject{{QStringLiteral("title"), QStringLiteral("标题")},
                                     {QStringLiteral("address"), page.current.toString()},
                                     {QStringLiteral("body"), QStringLiteral("正文")}};
            else if (script.contains(u"return tamselListControls("))
                answer = listing;
            else if (script.contains(u"return tamselActOnControl(")) {
                // The preview flag is the last argument in the script's text, so it is recognised
                // by how the script ends. This literal has to match the wrapper around the call
                // exactly; if the wrapper changes, each call looks like a real action instead of a
                // preview.
                const bool preview = script.trimmed().endsWith(QStringLiteral("true)};}catch(e){return {error:String(e&&e.message!==undefined?e.message:e)};}})()"));
                // Only the flag is passed on, so a test's action cannot see the control's id or
                // the text to fill in.
                QJsonObject args{{QStringLiteral("preview"), preview}};
                // By default the control is found, at the horizontal middle and the very top edge.
                // The cursor test depends on these two numbers.
                answer = action ? action(args)
                                : QJsonValue(QJsonObject{{QStringLiteral("target"), QStringLiteral("按钮「提交」")},
                                                         {QStringLiteral("nx"), 0.5}, {QStringLiteral("ny"), 0.0}});
            }
            return QJsonObject{{QStringLiteral("ok"), answer}};
        };
    }

    // Puts the selected tab on a page without going through open_page, so the turn holds no grant
    // for it.
    void showPage(const QUrl& url)
    {
        fake.selectedPage().finish(url, 99);
    }

    ToolRequest browserRequest(const QString& name, const QJsonObject& arguments, Access mode)
    {
        ToolRequest r = request(name, arguments, mode);
        r.useBrowser = true;
        r.turnBrowser = true;
        for (const QJsonObject& schema : toolschemas::inAppBrowser())
            r.offered.insert(toolschemas::functionName(schema));
        return r;
    }

    // Runs a call; the page finishes loading whatever it was asked to load.
    QString call(const QString& name, const QJsonObject& arguments, Access mode)
    {
        begin(name, arguments);
        // This has to come after begin, which sets up the step, and before the tool starts. The
        // step is a local copy, so the snapshot takes effect only once it is written back.
        if (snapshot) {
            std::optional<ChatOperation> step = operation();
            step->extras().visualSnapshot = snapshot;
            workspace->sessions().of(context).setRunOperation(step);
        }
        // Started rather than run blocking: the tool waits for a page load that only the loop
        // below can finish.
        auto task = startTask(dispatcher->invoke(browserRequest(name, arguments, mode), turn, context));
        // The bound turns a stuck call into the text "(unfinished)" instead of a hanging test.
        for (int i = 0; i < 50 && !task->done; ++i) {
            settle();
            // Looked up anew in each round, since the selected tab can change during a call.
            FakeBrowserPage& page = fake.selectedPage();
            if (page.loadingNow && !page.loads.isEmpty())
                page.finish(page.loads.back(), page.last);
        }
        // Failures come back as text with a prefix, so tests compare them like any result. A test
        // that ignores the return value will not notice an error.
        if (task->error)
            return QStringLiteral("error: ") + task->message();
        return task->value.value_or(QStringLiteral("(unfinished)"));
    }
};

// One approval is queued, and the count stays at one through both readings: approving the opening
// also covers reading that address for the rest of the turn.
TEST_F(InAppBrowserToolsTest, OpenedPublicPagesNeedNoSecondCard)
{
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_EQ(call(QStringLiteral("open_page"), {{QStringLiteral("url"), site.toString()}}, Access::ask),
              QStringLiteral("网页已打开：https://example.com/a"));
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].action, QStringLiteral("打开网页"));
    EXPECT_EQ(approvals.cards[0].icon, QStringLiteral("globe"));
    EXPECT_TRUE(run().steps.contains(QStringLiteral("正在打开 example.com")));

    // The first 标题 is the label, the second is the title given by the fake script.
    EXPECT_EQ(call(QStringLiteral("read_page"), {}, Access::ask),
              QStringLiteral("来源：https://example.com/a\n标题：标题\n\n正文"));
    EXPECT_EQ(call(QStringLiteral("inspect_page_controls"), {}, Access::ask),
              QStringLiteral("S-0 · 按钮 · 提交\nS-1 · 文本框 · 姓名"));
    EXPECT_EQ(approvals.cards.size(), 1);
    EXPECT_TRUE(run().steps.contains(QStringLiteral("已读取 example.com")));
    EXPECT_TRUE(run().steps.contains(QStringLiteral("已查看网页控件")));
}

TEST_F(InAppBrowserToolsTest, LocalPreviewsAreGrantedForTheTurn)
{
    const QString file = folder + QStringLiteral("/report.html");
    writeFile(file, "<p>报告</p>");
    approvals.answers = {QStringLiteral("yes")};
    // A plain file path is passed in, and the tab is then asked to load it as a file URL.
    EXPECT_EQ(call(QStringLiteral("open_page"), {{QStringLiteral("url"), file}}, Access::ask),
              QStringLiteral("已打开本地预览：") + file);
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].action, QStringLiteral("打开本地预览"));
    EXPECT_EQ(fake.selectedPage().loads.back(), QUrl::fromLocalFile(file));
    // Web pages get an opening step that names their host; a local preview must not leave one.
    for (const QString& step : run().steps)
        EXPECT_FALSE(step.startsWith(QStringLiteral("正在打开")));
    EXPECT_EQ(call(QStringLiteral("read_page"), {}, Access::ask),
              QStringLiteral("来源：") + QUrl::fromLocalFile(file).toString() + QStringLiteral("\n标题：标题\n\n正文"));
    EXPECT_EQ(approvals.cards.size(), 1);
    EXPECT_TRUE(run().steps.contains(QStringLiteral("已读取 ") + QUrl::fromLocalFile(file).toString()));

    // Another turn has not granted it.
    turn.grants = {};
    // The preview is still loaded and only the grant is gone, yet the answer is the one given when
    // no page is open.
    EXPECT_EQ(call(QStringLiteral("read_page"), {}, Access::ask),
              QStringLiteral("error: 请先打开一个 HTTP 或 HTTPS 网页。"));
}

TEST_F(InAppBrowserToolsTest, OnlyTheRequestedAddressOrItsSlashFormIsGranted)
{
    // The address is requested without a path. Landing on it with a slash keeps the grant, so
    // reading adds no card and the total is 1. Landing on another path does not, so reading asks
    // again and the total is 2.
    for (const auto& [landing, granted] : {std::pair{QStringLiteral("https://example.com/"), true},
                                           std::pair{QStringLiteral("https://example.com/elsewhere"), false}}) {
        SCOPED_TRACE(landing.toStdString());
        turn.grants = {};
        approvals.cards.clear();
        approvals.answers = {QStringLiteral("yes"), QStringLiteral("yes")};
        begin(QStringLiteral("open_page"), {});
        // Written out instead of using call(), which finishes a load at the requested address,
        // while here the page has to land on a different one.
        auto task = startTask(dispatcher->invoke(
            browserRequest(QStringLiteral("open_page"), {{QStringLiteral("url"), QStringLiteral("https://example.com")}},
                           Access::ask),
            turn, context));
        for (int i = 0; i < 20 && !task->done; ++i) {
            settle();
            FakeBrowserPage& page = fake.selectedPage();
            if (page.loadingNow)
                page.finish(QUrl(landing), page.last);
        }
        ASSERT_TRUE(task->done);
        // An empty message means no error: opening succeeds even when the page lands elsewhere,
        // and only the grant is withheld.
        EXPECT_EQ(task->message(), QString());
        call(QStringLiteral("read_page"), {}, Access::ask);
        EXPECT_EQ(approvals.cards.size(), granted ? 1 : 2);
    }
}

// The opening is approved, but a loopback address gets no lasting grant, so reading the same page
// in the same turn raises a second card.
TEST_F(InAppBrowserToolsTest, LoopbackPagesAreNotRemembered)
{
    approvals.answers = {QStringLiteral("yes"), QStringLiteral("yes")};
    const QString local = QStringLiteral("http://127.0.0.1:8000/x");
    EXPECT_EQ(call(QStringLiteral("open_page"), {{QStringLiteral("url"), local}}, Access::ask),
              QStringLiteral("网页已打开：") + local);
    call(QStringLiteral("read_page"), {}, Access::ask);
    ASSERT_EQ(approvals.cards.size(), 2);
    EXPECT_EQ(approvals.cards[1].action, QStringLiteral("读取网页并交给模型"));
    EXPECT_EQ(approvals.cards[1].target, local);
}

TEST_F(InAppBrowserToolsTest, AddressesAreCheckedBeforeAnyCard)
{
    // Covers a foreign scheme, credentials in the address, text that is no URL and an upper-case
    // scheme. QUrl would lower-case the last one, so its refusal shows that the scheme is judged
    // as typed.
    for (const QString& url : {QStringLiteral("ftp://example.com/"), QStringLiteral("https://u:p@example.com/"),
                              QStringLiteral("not a url"), QStringLiteral("HTTPS://example.com/")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(call(QStringLiteral("open_page"), {{QStringLiteral("url"), url}}, Access::ask),
                  QStringLiteral("error: 请输入完整的 HTTP 或 HTTPS 网址。"));
    }
    // An argument that is not text gets the same message as a bad address.
    EXPECT_EQ(call(QStringLiteral("open_page"), {{QStringLiteral("url"), 3}}, Access::ask),
              QStringLiteral("error: 请输入完整的 HTTP 或 HTTPS 网址。"));
    EXPECT_TRUE(approvals.cards.isEmpty());
    // Full access skips the cards but not the need for an open page, and the two tools word that
    // differently.
    EXPECT_EQ(call(QStringLiteral("read_page"), {}, Access::full),
              QStringLiteral("error: 请先打开一个 HTTP 或 HTTPS 网页。"));
    EXPECT_EQ(call(QStringLiteral("inspect_page_controls"), {}, Access::full), QStringLiteral("error: 请先打开网页。"));
}

TEST_F(InAppBrowserToolsTest, ClicksAskEveryTimeOutsideFullAccess)
{
    showPage(site);
    approvals.answers = {QStringLiteral("always")};
    call(QStringLiteral("inspect_page_controls"), {}, Access::scoped);
    // Drops whatever the inspection showed, so the count below belongs to the click alone.
    approvals.cards.clear();
    EXPECT_EQ(call(QStringLiteral("click_page_control"), {{QStringLiteral("id"), QStringLiteral("S-0")}}, Access::scoped),
              QStringLiteral("已执行「点击网页控件」。可以重新读取网页确认结果。"));
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].action, QStringLiteral("点击网页控件"));
    // The second line is the target text the page script returned, not the id the model passed.
    EXPECT_EQ(approvals.cards[0].target, QStringLiteral("https://example.com/a\n按钮「提交」"));
    EXPECT_EQ(approvals.cards[0].icon, QStringLiteral("cursorarrow.click"));
    call(QStringLiteral("click_page_control"), {{QStringLiteral("id"), QStringLiteral("S-0")}}, Access::full);
    // The click with full access adds no card, so the count is still that of the scoped one.
    EXPECT_EQ(approvals.cards.size(), 1);
    EXPECT_TRUE(run().steps.contains(QStringLiteral("点击网页控件")));
}

TEST_F(InAppBrowserToolsTest, ControlIsCheckedAgainAfterTheCard)
{
    showPage(site);
    int calls = 0;
    // The first call supplies the target shown on the card, the second comes after the approval.
    // Its null answer stands for a control that is gone, so the click has to fail although the
    // user agreed.
    action = [&](const QJsonObject&) -> QJsonValue {
        // The page changed under the card: the second look finds nothing.
        return ++calls == 1 ? QJsonValue(QJsonObject{{QStringLiteral("target"), QStringLiteral("按钮「提交」")}})
                            : QJsonValue();
    };
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_EQ(call(QStringLiteral("click_page_control"), {{QStringLiteral("id"), QStringLiteral("S-0")}}, Access::ask),
              QStringLiteral("error: 网页控件已变化或类型不符，请重新查看网页控件。"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(approvals.cards.size(), 1);

    // A page that moved on under the card fails before its script.
    calls = 0;
    // With the default answer back the control would be found, so the error below comes from the
    // changed address.
    action = {};
    approvals.answers = {QStringLiteral("yes")};
    approvals.onCard = [&] { fake.selectedPage().current = QUrl(QStringLiteral("https://example.com/b")); };
    EXPECT_EQ(call(QStringLiteral("click_page_control"), {{QStringLiteral("id"), QStringLiteral("S-0")}}, Access::ask),
              QStringLiteral("error: 网页已切换，请重新选择要读取的页面。"));
}

TEST_F(InAppBrowserToolsTest, FillTextIsBoundedAndCursorRecorded)
{
    showPage(site);
    // An empty snapshot is enough, as the tool only has to write the cursor into it.
    snapshot = OperationVisualSnapshot();
    // An undefined value leaves the key out altogether, which sets a missing text apart from an
    // empty one. Empty text is accepted, missing text is refused.
    const auto fill = [&](const QJsonValue& text) {
        QJsonObject arguments{{QStringLiteral("id"), QStringLiteral("S-1")}};
        if (!text.isUndefined())
            arguments.insert(QStringLiteral("text"), text);
        return call(QStringLiteral("fill_page_control"), arguments, Access::full);
    };
    const QString done = QStringLiteral("已执行「填写网页文本框」。可以重新读取网页确认结果。");
    const QString tooLong = QStringLiteral("error: 填写内容需在 8 KB 以内。");
    EXPECT_EQ(fill(QString()), done);
    ASSERT_TRUE(operation() && operation()->visualSnapshot());
    EXPECT_EQ(operation()->visualSnapshot()->cursorX, 0.5);
    // The script reported 0.0 for the vertical position, but 0.02 is recorded: a cursor at the
    // very edge is moved slightly inwards.
    EXPECT_EQ(operation()->visualSnapshot()->cursorY, 0.02);
    EXPECT_TRUE(operation()->visualSnapshot()->cursorPulse);
    // The limit is 8,000 bytes rather than 8,192, and exactly 8,000 still passes. Bytes count, not
    // characters: 2,667 Chinese characters of three bytes each are already too many.
    EXPECT_EQ(fill(QString(8000, u'a')), done);
    EXPECT_EQ(fill(QString(8001, u'a')), tooLong);
    EXPECT_EQ(fill(QString(2667, QChar(0x4E2D))), tooLong);  // 8,001 bytes of UTF-8
    EXPECT_EQ(fill(QJsonValue::Undefined), tooLong);
    EXPECT_EQ(call(QStringLiteral("click_page_control"), {}, Access::full), QStringLiteral("error: 请使用刚查看的控件 ID。"));
}

TEST_F(InAppBrowserToolsTest, LoginHandOffReportsOnlyTheSameOriginAndTab)
{
    const QString handOff = QStringLiteral("用户已交回浏览器。登录结果应以实际页面为准。以下是刚检查到的可见控件（不包含输入值）：\n");
    const QString moved = QStringLiteral("用户已交回浏览器，但页面来源已改变。本次没有读取新页面，请确认目标网站再检查登录状态。");
    // When switchTab is set, the address in after is not used; the original tab stays where it is
    // and a new one is selected.
    struct Case {
        const char* name;
        QUrl after;  // where the tab is when the user answers
        bool switchTab = false;
        QString expected;
    };
    // The port case shows how strict the comparison is: 443 is the default for HTTPS, yet writing
    // it out already counts as a different origin.
    const std::vector<Case> cases{
        {"same_origin", QUrl(QStringLiteral("https://example.com/done")), false, handOff + QStringLiteral("按钮 提交\n文本框 姓名")},
        {"other_host", QUrl(QStringLiteral("https://login.example.org/")), false, moved},
        {"explicit_port", QUrl(QStringLiteral("https://example.com:443/")), false, moved},
        {"switched_tab", site, true, QStringLiteral("error: 当前标签页已切换，不能确认原页面的登录状态。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showPage(site);
        frames = 0;
        approvals.answers = {QStringLiteral("yes")};
        // The hook runs while the login card is up and plays the user, who moves the page or the
        // tab before answering. It refers to the loop's case, so it is cleared after the loop,
        // before the next call.
        approvals.onCard = [&] {
            if (c.switchTab) {
                fake.browser.addTab();
                // A new tab has no script handler of its own yet.
                answerScripts(fake.selectedPage());
            } else {
                fake.selectedPage().current = c.after;
            }
        };
        approvals.cards.clear();
        EXPECT_EQ(call(QStringLiteral("wait_for_browser_login"), {}, Access::full), c.expected);
        // The card appears even with full access, since the user has to act in the page.
        ASSERT_EQ(approvals.cards.size(), 1);
        EXPECT_EQ(approvals.cards[0].action, QStringLiteral("请在网页中完成登录"));
        EXPECT_TRUE(approvals.cards[0].target.startsWith(QStringLiteral("example.com · ")));
        // The callback is awaited only where the controls are read; the refused hand-offs end
        // without it.
        EXPECT_EQ(frames, std::string(c.name) == "same_origin" ? 1 : 0);
        EXPECT_TRUE(fake.browser.docked());
        // Removes the added tab, so that the call after the loop does not start on it.
        if (c.switchTab)
            fake.browser.closeTab(*fake.browser.selectedID());
    }
    // With no controls to list, the hand-off reports the login state as unknown rather than as a
    // success.
    listing = {};
    approvals.onCard = {};
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_EQ(call(QStringLiteral("wait_for_browser_login"), {}, Access::full),
              handOff + QStringLiteral("没有可识别的控件，登录状态未知。"));
}

TEST_F(InAppBrowserToolsTest, LongReadingsAreCutToTwelveThousandCharacters)
{
    showPage(site);
    FakeBrowserPage& page = fake.selectedPage();
    // Replaces the shared handler, so any script gets this one oversized reading.
    page.script = [&page](const QString&) -> QJsonValue {
        QString body;
        for (int i = 0; i < 13000; ++i)
            body += QStringLiteral("e\u0301");  // one character of two code units
        return QJsonObject{{QStringLiteral("ok"), QJsonObject{{QStringLiteral("title"), QString()},
                                                              {QStringLiteral("address"), page.current.toString()},
                                                              {QStringLiteral("body"), body}}}};
    };
    const QString reading = call(QStringLiteral("read_page"), {}, Access::full);
    // The limit covers the whole reading, source and title lines included, and counts visible
    // characters. Since each accented letter takes two code units, a cut by string length would
    // give a different count.
    EXPECT_EQ(text::graphemeCount(reading), InAppBrowserTools::readLimit);
    // The cut must fall between characters; one made inside the last pair would leave a bare "e"
    // without its accent.
    EXPECT_TRUE(reading.endsWith(QStringLiteral("e\u0301")));
}

}  // namespace
