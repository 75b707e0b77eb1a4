/*
 * Drives a Browser over a fake page and checks tabs, typed addresses, waiting opens, navigation
 * policy, the docked panel and handing pages to an outside browser. Most tests start an open as a
 * task and settle so that the load begins. They then play the engine's part by calling commit,
 * finish or fail with the load's number, kept in `last`, settle again, and look at the task and at
 * `issue()`. An empty message means the open succeeded, and an empty issue means there is nothing
 * to show the user. Tests of time limits move a ManualClock by hand instead of waiting.
 */
#include "FakeBrowserPage.h"
#include "WebTestSupport.h"

#include "base/Clock.h"
#include "web/BrowserAddress.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <string_view>

namespace {

const QUrl page(QStringLiteral("https://example.com/a"));
const QString pageChanged = BrowserError::message(BrowserError::Kind::pageChanged);
const QString addressRefused = BrowserError::message(BrowserError::Kind::address);

TEST(Browser, StartsWithOneEmptySelectedTab)
{
    FakeBrowser fake;
    const Browser& browser = fake.browser;
    // An assertion that stops the test, because front() on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(browser.tabs().size(), 1u);
    EXPECT_EQ(browser.tabs().front().title, QStringLiteral("新标签页"));
    EXPECT_EQ(browser.selectedID(), browser.tabs().front().id);
    EXPECT_EQ(browser.addressText(), QString());
    EXPECT_FALSE(browser.loading());
    EXPECT_FALSE(browser.docked());
}

// One typed address and what becomes of it. `name` also ends the generated test name, so it must
// be unique and made of letters, digits and underscores.
struct TypedCase {
    const char* name;
    QString text;
    std::optional<QString> loads;  // none: refused
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const TypedCase& c, std::ostream* out)
{
    *out << c.name;
}

class TypedAddress : public testing::TestWithParam<TypedCase> {};

// Each row must end in exactly one of two ways: a single load with no issue, or no load at all
// with the refusal as the issue.
TEST_P(TypedAddress, LoadsOrSetsTheIssue)
{
    FakeBrowser fake;
    fake.browser.navigate(GetParam().text);
    FakeBrowserPage& tab = fake.selectedPage();
    if (GetParam().loads) {
        ASSERT_EQ(tab.loads.size(), 1);
        EXPECT_EQ(tab.loads.front(), QUrl(*GetParam().loads));
        EXPECT_EQ(fake.browser.issue(), QString());
    } else {
        EXPECT_TRUE(tab.loads.isEmpty());
        EXPECT_EQ(fake.browser.issue(), addressRefused);
    }
}

// A bare host gets https, while an address that already has http keeps it. Outer white space is
// cut off, but a space inside the host is refused. Other schemes and addresses carrying a user
// name and password are refused before any load starts.
INSTANTIATE_TEST_SUITE_P(
    Browser, TypedAddress,
    testing::Values(TypedCase{"bare_host", QStringLiteral("example.com"), QStringLiteral("https://example.com")},
                    TypedCase{"trimmed", QStringLiteral("  http://example.com/x \n"), QStringLiteral("http://example.com/x")},
                    TypedCase{"empty", QString(), std::nullopt},
                    TypedCase{"space_inside", QStringLiteral("exa mple.com"), std::nullopt},
                    TypedCase{"ftp", QStringLiteral("ftp://example.com"), std::nullopt},
                    TypedCase{"user_and_password", QStringLiteral("https://u:p@example.com"), std::nullopt},
                    TypedCase{"javascript", QStringLiteral("javascript://alert(1)"), std::nullopt}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST(Browser, OpenOfAFileWithoutApprovalChangesNothing)
{
    FakeBrowser fake;
    // The second argument is the approval for local files. Without it the open fails at once and
    // the tab keeps what it had.
    const QString message = failureOf(fake.browser.open(QUrl::fromLocalFile(QStringLiteral("/tmp/x.html")), false));
    EXPECT_EQ(message, addressRefused);
    EXPECT_TRUE(fake.selectedPage().loads.isEmpty());
}

// A wait is tied to its load by number and to its page by origin, so the end of some other
// navigation mustn't complete it, while a redirect within the origin may.
TEST(Browser, OpenWaitsForExactlyItsOwnPage)
{
    FakeBrowser fake;
    auto open = startTask(fake.browser.open(page, false));
    settle();
    FakeBrowserPage& tab = fake.selectedPage();
    ASSERT_EQ(tab.loads.size(), 1);
    // Another navigation finishing leaves the wait alone.
    tab.finish(QUrl(QStringLiteral("https://other.org/")), tab.last + 100);
    settle();
    EXPECT_FALSE(open->done);
    // A same-origin redirect ends the load elsewhere on the host.
    tab.finish(QUrl(QStringLiteral("https://EXAMPLE.com:443/b")), tab.last);
    settle();
    ASSERT_TRUE(open->done);
    // The path changed from /a to /b, yet the open succeeds: host case doesn't matter and 443 is
    // the default port of https, so the origin is the same.
    EXPECT_EQ(open->message(), QString());
    EXPECT_EQ(fake.browser.addressText(), QStringLiteral("https://example.com:443/b"));
}

TEST(Browser, OpenThatEndsAtAnotherOriginIsPageChanged)
{
    FakeBrowser fake;
    auto open = startTask(fake.browser.open(page, false));
    settle();
    // Only the scheme differs from the requested address, but that makes it another origin, so the
    // caller must not take this page for the one it asked for.
    fake.selectedPage().finish(QUrl(QStringLiteral("http://example.com/a")), fake.selectedPage().last);
    settle();
    EXPECT_EQ(open->message(), pageChanged);
}

// Each action takes the tab away from the waiting open, which then has to end with pageChanged and
// stop its load instead of waiting on for a page that won't come.
TEST(Browser, ActionsDuringAWaitEndItWithPageChanged)
{
    using Act = std::function<void(Browser&, const QUuid& other)>;
    const std::vector<std::pair<const char*, Act>> actions{
        {"open", [](Browser& b, const QUuid&) {
             // The coroutine gets the browser as a parameter, which is kept in its frame. A
             // capture would live in the temporary lambda and dangle once the coroutine suspends.
             // Its own errors are swallowed, since only the first open's outcome matters here.
             async::launch([](Browser& c) -> QCoro::Task<> {
                 try {
                     co_await c.open(QUrl(QStringLiteral("https://b.org/")), false);
                 } catch (...) {
                 }
             }(b));
         }},
        {"addTab", [](Browser& b, const QUuid&) { b.addTab(); }},
        {"navigate", [](Browser& b, const QUuid&) { b.navigate(QStringLiteral("b.org")); }},
        {"back", [](Browser& b, const QUuid&) { b.back(); }},
        {"forward", [](Browser& b, const QUuid&) { b.forward(); }},
        {"reload", [](Browser& b, const QUuid&) { b.reload(); }},
        {"closeSelected", [](Browser& b, const QUuid&) { b.closeTab(*b.selectedID()); }},
        {"selectOther", [](Browser& b, const QUuid& other) { b.select(other); }},
    };
    for (const auto& [name, act] : actions) {
        SCOPED_TRACE(name);
        FakeBrowser fake;
        const QUuid first = *fake.browser.selectedID();
        // Adding a tab selects it, so the first one is selected again before the open starts. The
        // second tab is there for selectOther to move to.
        fake.browser.addTab();
        const QUuid other = *fake.browser.selectedID();
        fake.browser.select(first);
        // A QPointer becomes null when the page is deleted, which closing the tab may do; a plain
        // reference could not be tested afterwards.
        QPointer<FakeBrowserPage> tab = &fake.selectedPage();
        auto open = startTask(fake.browser.open(page, false));
        settle();
        act(fake.browser, other);
        settle();
        EXPECT_EQ(open->message(), pageChanged);
        // A closed tab's page is gone with its load.
        if (std::string_view(name) == "closeSelected")
            EXPECT_TRUE(tab.isNull() || tab->stops >= 1);
        else {
            ASSERT_FALSE(tab.isNull());
            // A lower bound, since what matters is that the old load was stopped, not how many
            // times stop was called.
            EXPECT_GE(tab->stops, 1);
        }
    }
}

// Covers a page that began to answer and never finished. The commit matters: an unanswered page
// would fail earlier, at 20 seconds, and with a different message.
TEST(Browser, StalledLoadTimesOutAfterTwentyFiveSeconds)
{
    ManualClock clock;
    FakeBrowser fake;
    auto open = startTask(fake.browser.open(page, false));
    settle();
    // The page answered, then stalled.
    fake.selectedPage().commit(page, fake.selectedPage().last);
    // 24,999 ms leaves the open waiting and one more makes 25,000, so both sides of the limit are
    // checked.
    clock.advance(24'999);
    settle();
    EXPECT_FALSE(open->done);
    clock.advance(1);
    settle();
    EXPECT_EQ(open->message(), QStringLiteral("网页加载超时。"));
    EXPECT_EQ(fake.selectedPage().stops, 1);
}

// A load whose page never answers fails as not opened: 20 seconds for a page
// opened for a task, 60 for an address the user typed.
TEST(Browser, UnansweredLoadFailsAtItsRequestLimit)
{
    const QString notOpened = QStringLiteral("网页未能打开，详情可在浏览器中检查。");
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "opened");
        ManualClock clock;
        FakeBrowser fake;
        // Stays null for a typed address, because navigate gives nothing to wait on; that case is
        // judged by the issue and the stop count alone.
        std::shared_ptr<Pending<bool>> open;
        if (typed)
            fake.browser.navigate(QStringLiteral("example.com"));
        else
            open = startTask(fake.browser.open(page, false));
        settle();
        const qint64 limit = typed ? Browser::typedRequestLimitMs : Browser::requestLimitMs;
        // Pins the constants themselves. The steps below are computed from `limit` and would still
        // pass if its value changed.
        EXPECT_EQ(limit, typed ? 60'000 : 20'000);
        // One millisecond short of the limit nothing may have happened yet: no stop, no issue and
        // an open still waiting.
        clock.advance(limit - 1);
        settle();
        EXPECT_EQ(fake.selectedPage().stops, 0);
        EXPECT_EQ(fake.browser.issue(), QString());
        if (open)
            EXPECT_FALSE(open->done);
        clock.advance(1);
        settle();
        EXPECT_EQ(fake.selectedPage().stops, 1);
        EXPECT_EQ(fake.browser.issue(), notOpened);
        EXPECT_FALSE(fake.browser.loading());
        if (open)
            EXPECT_EQ(open->message(), notOpened);
        // The engine's own report of the stop changes nothing more.
        fake.selectedPage().fail(fake.selectedPage().last, true);
        EXPECT_EQ(fake.browser.issue(), notOpened);
    }
}

// A limit left running after its load was answered, failed, finished or closed would later stop a
// healthy page or show a false issue. Each stage ends a load in one of these ways, then the clock
// runs far past the limit.
TEST(Browser, AnsweredOrEndedLoadsKeepNoRequestLimit)
{
    ManualClock clock;
    FakeBrowser fake;
    FakeBrowserPage& tab = fake.selectedPage();
    fake.browser.navigate(QStringLiteral("example.com"));
    tab.commit(QUrl(QStringLiteral("https://example.com")), tab.last);
    // Twice the typed limit is 120 seconds, well past the point where an unanswered load would
    // have been stopped.
    clock.advance(Browser::typedRequestLimitMs * 2);
    settle();
    EXPECT_EQ(tab.stops, 0);
    EXPECT_EQ(fake.browser.issue(), QString());
    // A load that failed, then another that finished: neither limit fires later.
    fake.browser.navigate(QStringLiteral("example.org"));
    tab.fail(tab.last, false);
    auto open = startTask(fake.browser.open(page, false));
    settle();
    tab.finish(page, tab.last);
    settle();
    ASSERT_TRUE(open->done);
    EXPECT_FALSE(open->error);
    fake.browser.navigate(QStringLiteral("example.net"));
    // Closes the tab while example.net is still unanswered, so its limit has to go with it. `tab`
    // may dangle from here on, which is why only the browser is asked below.
    fake.browser.closeTab(fake.browser.tabs().front().id);
    clock.advance(Browser::typedRequestLimitMs * 2);
    settle();
    EXPECT_EQ(fake.browser.issue(), QString());
}

// Cancellation wins over success as long as the caller hasn't received the result. The second
// round finishes the page and cancels before the next settle.
TEST(Browser, CancelledWaitThrowsCancellationEvenWhenThePageFinishedFirst)
{
    for (const bool finishFirst : {false, true}) {
        SCOPED_TRACE(finishFirst);
        FakeBrowser fake;
        CancellationToken token;
        auto open = startTask(fake.browser.open(page, false, token));
        settle();
        FakeBrowserPage& tab = fake.selectedPage();
        if (finishFirst)
            tab.finish(page, tab.last);
        token.cancel();
        settle();
        ASSERT_TRUE(open->done);
        EXPECT_TRUE(errorIs<Cancelled>(open->error));
        // A load that already finished needs no stop; one still running has to be stopped exactly
        // once.
        EXPECT_EQ(tab.stops, finishFirst ? 0 : 1);
    }
}

// A real failure reaches both the waiting caller and the issue. The next navigation clears the
// issue, and a failure marked as cancelled, the second argument of fail, leaves it empty.
TEST(Browser, FailedLoadIsNavigationAndFillsTheIssueUnlessCancelled)
{
    FakeBrowser fake;
    auto open = startTask(fake.browser.open(page, false));
    settle();
    fake.selectedPage().fail(fake.selectedPage().last, false);
    settle();
    EXPECT_EQ(open->message(), QStringLiteral("网页未能打开，详情可在浏览器中检查。"));
    EXPECT_EQ(fake.browser.issue(), QStringLiteral("网页未能打开，详情可在浏览器中检查。"));
    fake.browser.navigate(QStringLiteral("example.com"));
    EXPECT_EQ(fake.browser.issue(), QString());
    fake.selectedPage().fail(fake.selectedPage().last, true);
    EXPECT_EQ(fake.browser.issue(), QString());
}

// If the page starts no navigation, no finish or failure will ever be reported, so the open must
// fail by itself instead of waiting.
TEST(Browser, NoNavigationStartedIsNavigation)
{
    FakeBrowser fake;
    fake.selectedPage().startsNothing = true;
    EXPECT_EQ(failureOf(fake.browser.open(page, false)), QStringLiteral("网页未能打开，详情可在浏览器中检查。"));
}

// A navigation the page asks about while an open is waiting, and the answer expected. In the rows
// below a refusal also ends the open, and an allowed request leaves it waiting.
struct PolicyCase {
    const char* name;
    QString url;
    BrowserNavigationAction::Kind kind;
    QString method;
    bool allowed;
    bool endsWithAddress;  // the waiting open ends with the address refusal
};

void PrintTo(const PolicyCase& c, std::ostream* out)
{
    *out << c.name;
}

class PendingPolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(PendingPolicy, AllowsOnlyTheOwnLoadWhileWaiting)
{
    const PolicyCase& c = GetParam();
    FakeBrowser fake;
    auto open = startTask(fake.browser.open(page, false));
    settle();
    // The answer to the page is immediate, but the open's end is checked only after a settle, when
    // its task has had a chance to run.
    EXPECT_EQ(fake.selectedPage().ask(QUrl(c.url), c.kind, c.method), c.allowed);
    settle();
    EXPECT_EQ(open->done, c.endsWithAddress);
    if (c.endsWithAddress)
        EXPECT_EQ(open->message(), addressRefused);
}

using Kind = BrowserNavigationAction::Kind;
INSTANTIATE_TEST_SUITE_P(
    Browser, PendingPolicy,
    testing::Values(
        PolicyCase{"own_load", QStringLiteral("https://example.com/a"), Kind::other, QStringLiteral("GET"), true, false},
        PolicyCase{"same_origin_redirect", QStringLiteral("https://example.com:443/z"), Kind::other, QStringLiteral("GET"), true, false},
        PolicyCase{"cross_origin_redirect", QStringLiteral("https://evil.org/"), Kind::other, QStringLiteral("GET"), false, true},
        PolicyCase{"scheme_change", QStringLiteral("http://example.com/a"), Kind::other, QStringLiteral("GET"), false, true},
        PolicyCase{"link", QStringLiteral("https://example.com/b"), Kind::linkActivated, QStringLiteral("GET"), false, true},
        PolicyCase{"form", QStringLiteral("https://example.com/b"), Kind::formSubmitted, QStringLiteral("GET"), false, true},
        PolicyCase{"post", QStringLiteral("https://example.com/b"), Kind::other, QStringLiteral("POST"), false, true},
        PolicyCase{"back", QStringLiteral("https://example.com/b"), Kind::backForward, QStringLiteral("GET"), false, true},
        PolicyCase{"reload", QStringLiteral("https://example.com/a"), Kind::reload, QStringLiteral("GET"), false, true}),
    [](const testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

// With no open waiting, the address alone decides, so every row asks as a followed link.
TEST(Browser, GeneralPolicyAllowsWebPagesBlankAndDemoPagesOnly)
{
    FakeBrowser fake;
    FakeBrowserPage& tab = fake.selectedPage();
    std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("https://example.com/"), true},    {QStringLiteral("http://127.0.0.1:8000/"), true},
        {QStringLiteral("about:blank"), true},
        {QStringLiteral("ftp://example.com/"), false},     {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("file:///etc/passwd"), false},     {QStringLiteral("https://u:p@example.com/"), false},
        // A user name alone is enough to make the address read as another site.
        {QStringLiteral("https://bank.example@evil.example/"), false},
        {QStringLiteral("data:text/html,hi"), false},      {QString(), false},
    };
    // Each of the three demonstration pages, and no fourth.
    for (int index = 0; index < 3; ++index) {
        const std::optional<QUrl> demo = browseraddress::demoFixture(index);
        ASSERT_TRUE(demo.has_value()) << index;
        cases.emplace_back(demo->toString(), true);
        // Builds quote-4.html in the same folder as the demo page. It must not pass, which shows
        // that being in that folder isn't enough.
        const QUrl sibling = demo->adjusted(QUrl::RemoveFilename).resolved(QUrl(QStringLiteral("quote-4.html")));
        EXPECT_FALSE(browseraddress::isDemoFixture(sibling));
    }
    EXPECT_FALSE(browseraddress::demoFixture(3));
    for (const auto& [url, allowed] : cases) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(tab.ask(QUrl(url), Kind::linkActivated), allowed);
    }
    // Refusing a link outside a waiting open is silent, unlike refusing a typed address.
    EXPECT_EQ(fake.browser.issue(), QString());
}

TEST(Browser, FileRequestMustFinishAtTheVeryFile)
{
    FakeBrowser fake;
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/preview.html"));
    auto open = startTask(fake.browser.open(file, true));
    settle();
    FakeBrowserPage& tab = fake.selectedPage();
    // An approved file passes the policy while its own open is waiting; file addresses are refused
    // in the general case above.
    EXPECT_TRUE(tab.ask(file));
    EXPECT_FALSE(open->done);
    tab.finish(file, tab.last);
    settle();
    EXPECT_EQ(open->message(), QString());
    // The address text shows a label in place of the file's path, and a local file offers no
    // address for an outside browser.
    EXPECT_EQ(fake.browser.addressText(), QStringLiteral("本地演示 / 供应商报价"));
    EXPECT_FALSE(fake.browser.externalPageURL().has_value());
}

TEST(Browser, ClosingTabsSelectsTheNeighbour)
{
    FakeBrowser fake;
    Browser& browser = fake.browser;
    browser.addTab();
    browser.addTab();
    browser.addTab();  // four tabs, the last selected
    auto ids = [&] {
        QList<QUuid> list;
        for (const Browser::Tab& tab : browser.tabs())
            list.append(tab.id);
        return list;
    };
    // Taken once, so the indices below keep meaning the original positions 0 to 3 as tabs
    // disappear.
    QList<QUuid> before = ids();
    browser.select(before[1]);
    // The tab that moves into the closed one's place is selected: closing 1 in 0, 1, 2, 3 selects
    // 2. When nothing follows, as after closing 2 in 0, 2, the selection falls back to 0.
    browser.closeTab(before[1]);
    EXPECT_EQ(browser.selectedID(), before[2]);
    browser.closeTab(before[3]);  // not selected: the selection stays
    EXPECT_EQ(browser.selectedID(), before[2]);
    browser.closeTab(before[2]);  // the last one: the new last tab
    EXPECT_EQ(browser.selectedID(), before[0]);
    browser.closeTab(before[0]);  // the only tab: a fresh one
    // The list is never left empty: closing the only tab puts a new one with its own id in its
    // place.
    ASSERT_EQ(browser.tabs().size(), 1u);
    EXPECT_NE(browser.tabs().front().id, before[0]);
    EXPECT_EQ(browser.selectedID(), browser.tabs().front().id);
}

TEST(Browser, NewWindowsOpenOnlyForFollowedLinksWithNothingPending)
{
    FakeBrowser fake;
    // The second argument says whether the user followed a link. A window the page asks for by
    // itself opens no tab.
    fake.selectedPage().requestWindow(QUrl(QStringLiteral("https://example.com/popup")), false);
    EXPECT_EQ(fake.browser.tabs().size(), 1u);
    fake.selectedPage().requestWindow(QUrl(QStringLiteral("ftp://example.com/x")), true);
    EXPECT_EQ(fake.browser.tabs().size(), 1u);
    // The new tab becomes the selected one, so the asking page is kept by reference and
    // selectedPage() below is the new tab's page.
    FakeBrowserPage& first = fake.selectedPage();
    first.requestWindow(QUrl(QStringLiteral("https://example.com/link")), true);
    ASSERT_EQ(fake.browser.tabs().size(), 2u);
    EXPECT_EQ(fake.selectedPage().loads, QList<QUrl>{QUrl(QStringLiteral("https://example.com/link"))});

    auto open = startTask(fake.browser.open(page, false));
    settle();
    fake.selectedPage().requestWindow(QUrl(QStringLiteral("https://example.com/other")), true);
    // During a waiting open even a followed link opens no tab, and the refused window leaves the
    // open waiting.
    EXPECT_EQ(fake.browser.tabs().size(), 2u);
    EXPECT_FALSE(open->done);
}

TEST(Browser, TabTitleFallsBackToHostThenNewTab)
{
    FakeBrowser fake;
    FakeBrowserPage& tab = fake.selectedPage();
    tab.pageTitle = QStringLiteral("标题");
    // 7, 8 and 9 belong to no load started here; the title still follows the page as each one
    // finishes.
    tab.finish(QUrl(QStringLiteral("https://example.com/")), 7);
    EXPECT_EQ(fake.browser.tabs().front().title, QStringLiteral("标题"));
    tab.pageTitle.clear();
    tab.finish(QUrl(QStringLiteral("https://example.com/")), 8);
    // With no page title the host is used, and about:blank has no host, so the last fallback is
    // the name of a new tab.
    EXPECT_EQ(fake.browser.tabs().front().title, QStringLiteral("example.com"));
    tab.finish(QUrl(QStringLiteral("about:blank")), 9);
    EXPECT_EQ(fake.browser.tabs().front().title, QStringLiteral("新标签页"));
}

// One call on the panel and whether it must be docked right after it.
struct PanelStep {
    const char* event;
    bool dockedAfter;
};

TEST(Browser, TaskPanelClosesOnlyWhatTheTaskOpened)
{
    struct Story {
        const char* name;
        std::vector<PanelStep> steps;
    };
    // The task may undo only its own reveal. In user_showed, the user's show during the task takes
    // the panel over, so end leaves it docked. In user_hid, the user's hide holds for the rest of
    // the task, so the second reveal does nothing. Outside a task reveal has no effect.
    const std::vector<Story> stories{
        {"opened_by_task", {{"begin", false}, {"reveal", true}, {"end", false}}},
        {"already_docked", {{"show", true}, {"begin", true}, {"reveal", true}, {"end", true}}},
        {"user_hid", {{"begin", false}, {"reveal", true}, {"hide", false}, {"reveal", false}, {"end", false}}},
        {"user_showed", {{"begin", false}, {"reveal", true}, {"show", true}, {"end", true}}},
        {"no_task", {{"reveal", false}, {"end", false}}},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        FakeBrowser fake;
        for (const PanelStep& step : story.steps) {
            // A std::string, so that == below compares the text and not two pointers.
            const std::string event = step.event;
            if (event == "begin")
                fake.browser.beginTask();
            else if (event == "end")
                fake.browser.endTask();
            else if (event == "reveal")
                fake.browser.revealForTask();
            else if (event == "show")
                fake.browser.show();
            else if (event == "hide")
                fake.browser.hide();
            // Checked after each step, so a wrong state in the middle can't be hidden by a right
            // one at the end.
            EXPECT_EQ(fake.browser.docked(), step.dockedAfter) << event;
        }
    }
}

TEST(Browser, OutsideFailureReachesTheIssueOnlyForTheSamePage)
{
    FakeBrowser fake;
    std::function<void(const QString&)> report;
    // Keeps the failure callback instead of calling it, so the test can report a failure later,
    // after the tab has changed.
    fake.browser.setExternalOpener([&](const QUrl&, std::function<void(const QString&)> onFailure) { report = onFailure; });
    fake.browser.openExternally();
    EXPECT_FALSE(report);  // an empty tab has nothing to hand out
    fake.selectedPage().finish(page, 3);
    fake.browser.openExternally();
    ASSERT_TRUE(report);
    report(QStringLiteral("没有找到默认浏览器，请在系统设置中选择默认浏览器。"));
    EXPECT_EQ(fake.browser.issue(), QStringLiteral("没有找到默认浏览器，请在系统设置中选择默认浏览器。"));

    fake.browser.openExternally();
    fake.browser.addTab();
    // This callback was made for the first tab's page. Another tab is selected by now, so the late
    // failure must not appear there.
    report(QStringLiteral("浏览器未能打开网页。"));
    EXPECT_EQ(fake.browser.issue(), QString());
}

// Two addresses share an origin when scheme, host and port agree after host case and default ports
// are evened out. http and https differ even on one host, and a port such as 8080 is kept, without
// the path.
TEST(BrowserAddress, OriginMakesThePortExplicit)
{
    EXPECT_EQ(browseraddress::origin(QUrl(QStringLiteral("https://EXAMPLE.com:443/x"))),
              browseraddress::origin(QUrl(QStringLiteral("https://example.com/"))));
    EXPECT_NE(browseraddress::origin(QUrl(QStringLiteral("http://example.com/"))),
              browseraddress::origin(QUrl(QStringLiteral("https://example.com/"))));
    EXPECT_EQ(browseraddress::origin(QUrl(QStringLiteral("http://a.b:8080/"))), QStringLiteral("http://a.b:8080"));
}

}  // namespace
