/*
 * Tests which pictures of the in-app browser a running step gets, using a fake browser and no real
 * page. Each test sets a run's current operation with step(), runs refresh() to its end, then
 * looks at two records the fixture keeps: the frames handed to the callback and the cursor phases
 * read out of the scripts the page was asked to run. A hook called in the suspend phase lets a
 * test change the browser or the step while a refresh is under way. Both records grow across
 * refreshes, so tests that refresh more than once clear them or count on.
 */
#include "ToolTestSupport.h"
#include "web/FakeBrowserPage.h"

#include "tools/BrowserFrameRefresh.h"

using namespace tooltest;

namespace {

const QUrl site(QStringLiteral("https://example.com/a"));

class BrowserFrameRefreshTest : public ToolFixture {
protected:
    FakeBrowser fake;
    QList<BrowserFrameRefresh::Frame> frames;
    std::unique_ptr<BrowserFrameRefresh> frameRefresh;
    QStringList phases;
    // Called from inside the page's script answer, after refresh() has begun and before the resume
    // phase.
    std::function<void()> onSuspend;

    void SetUp() override
    {
        ToolFixture::SetUp();
        frameRefresh = std::make_unique<BrowserFrameRefresh>(
            *workspace, fake.browser, [this](BrowserFrameRefresh::Frame f) { frames.append(f); });
        FakeBrowserPage& page = fake.selectedPage();
        page.finish(site, 1);
        page.script = [this](const QString& script) -> QJsonValue {
            // The phase is the quoted argument of the script's last call. In a script ending in
            // })("hover") the search finds the closing brace, the phase starts 4 characters on,
            // and the next quote ends it, leaving the 5 letters of hover.
            const qsizetype at = script.lastIndexOf(QStringLiteral("})(\""));
            const QString phase = script.mid(at + 4, script.indexOf(u'"', at + 4) - at - 4);
            phases.append(phase);
            if (phase == u"suspend" && onSuspend)
                onSuspend();
            // Every phase gets this same cursor answer; a test finds the 0.25 again in its frame.
            return QJsonObject{{QStringLiteral("ok"), QJsonObject{{QStringLiteral("x"), 0.25},
                                                                  {QStringLiteral("y"), 0.5},
                                                                  {QStringLiteral("pulse"), false}}}};
        };
    }

    void step(const QString& tool, std::optional<OperationVisualSnapshot::Source> source)
    {
        ChatOperation operation = ChatOperation::tool(tool, QJsonObject());
        // Without a source the operation carries no visual snapshot at all, which is a case of its
        // own.
        if (source) {
            OperationVisualSnapshot snapshot;
            snapshot.source = *source;
            operation.extras().visualSnapshot = snapshot;
        }
        workspace->sessions().of(context).setRunOperation(operation);
    }
};

TEST_F(BrowserFrameRefreshTest, OnlyBrowserStepsGetFrames)
{
    for (const auto& source : {std::optional(OperationVisualSnapshot::Source::chrome),
                               std::optional(OperationVisualSnapshot::Source::desktopApp),
                               std::optional<OperationVisualSnapshot::Source>()}) {
        step(QStringLiteral("read_page"), source);
        async::runBlocking(frameRefresh->refresh(context));
    }
    EXPECT_TRUE(phases.isEmpty());
    EXPECT_TRUE(frames.isEmpty());
}

TEST_F(BrowserFrameRefreshTest, CursorPhasesFollowTheTool)
{
    step(QStringLiteral("read_page"), OperationVisualSnapshot::Source::browser);
    async::runBlocking(frameRefresh->refresh(context));
    EXPECT_EQ(phases, (QStringList{QStringLiteral("hover"), QStringLiteral("suspend"), QStringLiteral("resume")}));
    phases.clear();
    step(QStringLiteral("click_page_control"), OperationVisualSnapshot::Source::browser);
    async::runBlocking(frameRefresh->refresh(context));
    EXPECT_EQ(phases, (QStringList{QStringLiteral("suspend"), QStringLiteral("resume")}));
    // The frames were not cleared between the two steps, so index 1 is the click's.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[1].url, site.toString());
    ASSERT_TRUE(frames[1].cursor);
    EXPECT_EQ(frames[1].cursor->value(u"x").toDouble(), 0.25);
}

TEST_F(BrowserFrameRefreshTest, WidthIsBoundedAndEmptyViewsGiveNothing)
{
    step(QStringLiteral("open_page"), OperationVisualSnapshot::Source::browser);
    fake.selectedPage().viewport = QSize(2000, 900);
    async::runBlocking(frameRefresh->refresh(context));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].frame.width(), BrowserFrameRefresh::maxWidth);
    // A view with no width must stop the refresh before any script runs: the count stays at the 1
    // frame from before, and no phase is noted.
    fake.selectedPage().viewport = QSize(0, 900);
    phases.clear();
    async::runBlocking(frameRefresh->refresh(context));
    EXPECT_EQ(frames.size(), 1);
    EXPECT_TRUE(phases.isEmpty());
}

TEST_F(BrowserFrameRefreshTest, ChangesDuringThePictureDropIt)
{
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"tab_switch", [this] { fake.browser.addTab(); }},
        {"navigation", [this] { fake.selectedPage().current = QUrl(QStringLiteral("https://example.com/b")); }},
        {"other_step", [this] { step(QStringLiteral("read_page"), OperationVisualSnapshot::Source::browser); }},
    };
    // Kept because the first change adds a tab; each row goes back to this tab and its address
    // before it starts.
    const QUuid first = *fake.browser.selectedID();
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        fake.browser.select(first);
        fake.pages.front()->current = site;
        step(QStringLiteral("click_page_control"), OperationVisualSnapshot::Source::browser);
        onSuspend = change;
        phases.clear();
        async::runBlocking(frameRefresh->refresh(context));
        EXPECT_TRUE(frames.isEmpty());
        ASSERT_FALSE(phases.isEmpty());
        // Though the picture is dropped, resume must still be the last phase, or the page's cursor
        // would stay suspended.
        EXPECT_EQ(phases.back(), QStringLiteral("resume"));
    }
}

// The run whose step the picture is for need not be the one shown: its frame
// follows its own step and names its run, whatever the shown run does.
TEST_F(BrowserFrameRefreshTest, AHiddenRunsBrowserStepGetsItsOwnFrame)
{
    step(QStringLiteral("read_page"), OperationVisualSnapshot::Source::browser);
    Conversation shown;
    shown.id = QUuid::createUuid();
    shown.title = QStringLiteral("显示的对话");
    ::Run shownRun = ::Run::make(shown.id, QStringLiteral("别的任务"), QStringLiteral("运行中"));
    workspace->modifyHistory([&](History& history) {
        history.conversations.prepend(shown);
        history.runs.prepend(shownRun);
    });
    const RunContext other = workspace->sessions().open(shown.id, shownRun.id, false, false);
    ChatOperation chrome = ChatOperation::tool(QStringLiteral("chrome_click"), QJsonObject());
    OperationVisualSnapshot snapshot;
    snapshot.source = OperationVisualSnapshot::Source::chrome;
    chrome.extras().visualSnapshot = snapshot;
    workspace->sessions().of(other).setRunOperation(chrome);
    workspace->setSelected(shown.id);
    // Guards the test's premise: if the context's own session were the shown one, the checks below
    // would prove nothing about a hidden run.
    ASSERT_NE(&workspace->sessions().shown().session(), context.session);

    async::runBlocking(frameRefresh->refresh(context));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].context.session, context.session);
    EXPECT_EQ(frames[0].context.runId, context.runId);

    // The shown run's Chrome step gets no picture of the in-app browser.
    phases.clear();
    async::runBlocking(frameRefresh->refresh(other));
    EXPECT_EQ(frames.size(), 1);
    EXPECT_TRUE(phases.isEmpty());
}

}  // namespace
