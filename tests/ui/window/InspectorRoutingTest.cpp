// Which run the right pane's workbench shows and how the window opens,
// aims and closes it.
#include "../UiTestSupport.h"

#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "studio/StudioTestRuns.h"
#include "ui/window/RightPane.h"
#include "ui/app/TamselApp.h"
#include "ui/window/WorkPanes.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using uitest::conversation;
using uitest::message;
using uitest::settle;

// An applied step that wrote path. The preview must exist before its fields are set, and it is
// what makes a run inspectable without a project folder.
ChatOperation fileStep(const QString& path)
{
    ChatOperation operation;
    operation.id = QUuid::createUuid();
    operation.state = ChatOperation::State::applied;
    operation.codePreview = OperationCodePreview();
    operation.codePreview->fileName = QFileInfo(path).fileName();
    operation.codePreview->filePath = path;
    return operation;
}

// A command step has no code preview, so it gives the workbench something to show only in a
// conversation with a project folder.
ChatOperation shellStep()
{
    ChatOperation operation;
    operation.id = QUuid::createUuid();
    operation.isShell = true;
    operation.detail = QStringLiteral("ls");
    return operation;
}

Message reply(const QUuid& run)
{
    Message m = message(false, QStringLiteral("好了"));
    m.runID = run;
    return m;
}

class InspectorRoutingTest : public ::testing::Test {
protected:
    // The history is written to the home folder before the workspace opens from it, so a test that
    // changes runs or conversations later goes through modifyHistory.
    void SetUp() override
    {
        TamselApp::applyAppFont();
        folder = home.home.path() + QStringLiteral("/site");
        QDir().mkpath(folder);
        plain = conversation(QStringLiteral("无目录"));
        withFolder = conversation(QStringLiteral("有目录"));
        withFolder.projectFolder = StoredUrl::fromLocalPath(folder, true);
        // Runs newest first: a shell-only run, then an older one that wrote a file.
        shellRun = Run::make(plain.id, QStringLiteral("命令"), runstatus::completed);
        shellRun.operations = QList<ChatOperation>{shellStep()};
        fileRun = Run::make(plain.id, QStringLiteral("写文件"), runstatus::completed);
        fileRun.operations = QList<ChatOperation>{fileStep(folder + QStringLiteral("/index.html"))};
        folderRun = Run::make(withFolder.id, QStringLiteral("命令"), runstatus::completed);
        folderRun.operations = QList<ChatOperation>{shellStep()};
        plain.messages = {reply(fileRun.id), reply(shellRun.id)};
        withFolder.messages = {reply(folderRun.id)};
        History history = History::fallback();
        history.conversations = {plain, withFolder};
        history.runs = {shellRun, fileRun, folderRun};
        history.selected = plain.id;
        home.writeHistory(history);
        workspace = home.open();
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        view = std::make_unique<DesktopView>(*workspace, *settings);
        view->resize(1220, 800);
        view->show();
        refresh();
    }
    // Test runs are cancelled while the workspace they belong to exists, then the view goes, and
    // settle() handles what is still queued before the members are destroyed.
    void TearDown() override
    {
        StudioTestRuns::of(*workspace).cancelAll();
        view.reset();
        settle();
    }
    // The first settle lets queued changes arrive, refreshNow builds the view from them, and the
    // second handles what the rebuild posted. A check made without it may read the old state.
    void refresh()
    {
        settle();
        view->refreshNow();
        settle();
    }
    void select(const Conversation& c)
    {
        ConversationActions::of(*workspace).select(c.id);
        refresh();
    }
    std::optional<QUuid> shownRun() const
    {
        // The name Run alone would find testing::Test's method here, hence ::Run; in Run::make
        // only types and namespaces are looked up before the ::, so it needs no prefix.
        const ::Run* run = view->inspectorRun();
        return run ? std::optional<QUuid>(run->id) : std::nullopt;
    }

    // Members are destroyed in reverse order: the view before the settings and workspace it refers
    // to, and the home folder last.
    uitest::WorkspaceHome home;
    QString folder;
    Conversation plain, withFolder;
    ::Run shellRun, fileRun, folderRun;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
};

TEST_F(InspectorRoutingTest, TheWorkbenchShowsTheChosenRunElseTheNewestInspectableOne)
{
    // Without a folder a shell-only run has nothing to show; the older file run does.
    EXPECT_EQ(shownRun(), fileRun.id);
    // A run chosen for the workbench wins while it belongs to the conversation.
    view->openVerification(shellRun);
    EXPECT_EQ(shownRun(), shellRun.id);
    // One of another conversation is passed over.
    view->openVerification(folderRun);
    // The new choice has replaced shellRun, so the fallback is worked out afresh and passes over
    // shellRun again for fileRun.
    EXPECT_EQ(shownRun(), fileRun.id);
    // With a project folder a command step is enough.
    select(withFolder);
    EXPECT_EQ(shownRun(), folderRun.id);
    workspace->setSelected(std::nullopt);
    EXPECT_FALSE(shownRun());
}

TEST_F(InspectorRoutingTest, OpeningAFileAimsTheWorkbenchInReviewMode)
{
    OperationCodePreview preview = *fileRun.operations->first().codePreview;
    // An untidy spelling of a path: a/.. cancels out and ./ drops, which leaves /tmp/b/page.html,
    // the form the state must hold.
    preview.filePath = QStringLiteral("/tmp/a/../b/./page.html");
    view->openInspector(preview, fileRun.id);
    const auto& state = view->state();
    ASSERT_TRUE(state.studioRequest);
    EXPECT_EQ(state.studioRequest->mode, StudioMode::review);
    EXPECT_FALSE(state.studioRequest->slot);
    EXPECT_EQ(state.inspectorPath, QStringLiteral("/tmp/b/page.html"));
    EXPECT_EQ(state.inspectorRunID, fileRun.id);
    EXPECT_TRUE(state.inspectorOpen);
    EXPECT_FALSE(state.inspectingBrowser);
    EXPECT_TRUE(state.compactShowsBrowser);
    // The id is copied before openDraft puts a new request in its place.
    const QUuid first = state.studioRequest->id;

    view->openDraft(QStringLiteral("B"), fileRun.id);
    EXPECT_NE(view->state().studioRequest->id, first) << "every request is a new one";
    EXPECT_EQ(view->state().studioRequest->slot, QStringLiteral("B"));
    // A draft is named by its slot and run, so opening one clears the path; openVerification below
    // keeps it.
    EXPECT_FALSE(view->state().inspectorPath);

    view->setInspectorPath(QStringLiteral("/tmp/b/page.html"));
    view->openVerification(fileRun);
    EXPECT_EQ(view->state().studioRequest->mode, StudioMode::verification);
    EXPECT_EQ(view->state().inspectorPath, QStringLiteral("/tmp/b/page.html")) << "the file stays selected";

    // Another conversation starts the pane afresh.
    select(withFolder);
    EXPECT_FALSE(view->state().inspectorOpen);
    EXPECT_FALSE(view->state().studioRequest);
    EXPECT_FALSE(view->state().inspectorPath);
    EXPECT_FALSE(view->state().inspectorRunID);
}

TEST_F(InspectorRoutingTest, ClosingByHandDuringARunMarksThatRunOnly)
{
    select(withFolder);
    workspace->modifyHistory([&](History& history) { history.runs.prepend(Run::make(withFolder.id, {}, runstatus::running)); });
    const QUuid live = workspace->history().runs.first().id;
    // The run is both stored as running and opened as a session; the context returned here is what
    // close() takes to end it.
    RunContext context = workspace->sessions().open(withFolder.id, live, false, true);
    ASSERT_TRUE(workspace->visibleRun());
    // The pane starts closed, so the first toggle opens it and the second closes it. The mark is
    // set by that second one, while the run is live.
    view->toggleRightPane();
    refresh();
    EXPECT_TRUE(view->state().inspectorOpen) << "a folder gives the workbench something to show";
    view->toggleRightPane();
    refresh();
    EXPECT_FALSE(view->state().inspectorOpen);
    EXPECT_EQ(view->state().manuallyClosedInspectorRunID, live);
    workspace->sessions().close(context, true);
    // Another selection keeps the mark: it names one run only.
    select(plain);
    // Unlike the open flag, the request, the path and the run id, this survives a change of
    // conversation; otherwise a look at another chat would lose what the user decided for the run.
    EXPECT_EQ(view->state().manuallyClosedInspectorRunID, live);
}

TEST_F(InspectorRoutingTest, WithNothingToInspectTheToggleDocksTheBrowser)
{
    Conversation empty = conversation(QStringLiteral("空"));
    workspace->modifyHistory([&](History& history) { history.conversations.prepend(empty); });
    select(empty);
    view->toggleRightPane();
    refresh();
    EXPECT_FALSE(view->state().inspectorOpen);
    EXPECT_TRUE(view->state().browserDocked);
    auto* pane = view->findChild<RightPane*>(QStringLiteral("RightPane"));
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->workbenchTab()) << "only the title without anything to inspect";

    // With something to inspect the docked browser shares the pane through tabs.
    select(plain);
    view->setBrowserDocked(true);
    refresh();
    // Looked up again, as the pane found earlier may have been replaced by the rebuild.
    pane = view->findChild<RightPane*>(QStringLiteral("RightPane"));
    ASSERT_TRUE(pane && pane->workbenchTab());
    EXPECT_TRUE(pane->browserTab()->isChecked());
    QTest::mouseClick(pane->workbenchTab(), Qt::LeftButton);
    refresh();
    EXPECT_TRUE(view->state().inspectorOpen);
    EXPECT_FALSE(view->state().inspectingBrowser);
    EXPECT_TRUE(pane->workbenchTab()->isChecked());

    // Closing and reopening docks the browser again.
    view->toggleRightPane();
    refresh();
    EXPECT_FALSE(view->paneOpen());
    // One toggle brings back both parts the pane had when it was closed, the workbench and the
    // docked browser.
    view->toggleRightPane();
    refresh();
    EXPECT_TRUE(view->state().browserDocked);
    EXPECT_TRUE(view->state().inspectorOpen);
}

TEST_F(InspectorRoutingTest, AQuickTestOpensVerificationAndStartsOneRunPerScope)
{
    select(withFolder);
    const QUrl url = QUrl::fromLocalFile(folder);
    view->quickTest(url);
    // The same folder, conversation and run give the same scope, so the second call must find the
    // first still active and add nothing. No turn of the event loop comes between them, or the
    // first might have ended.
    view->quickTest(url);
    StudioTestRuns& tests = StudioTestRuns::of(*workspace);
    const StudioTestScope scope{folder, withFolder.id, folderRun.id};
    EXPECT_TRUE(tests.active().contains(scope));
    EXPECT_EQ(tests.active().size(), 1);
    EXPECT_EQ(view->state().studioRequest->mode, StudioMode::verification);
    EXPECT_EQ(view->state().inspectorRunID, folderRun.id);
    EXPECT_TRUE(view->state().inspectorOpen);
    // Up to 200 rounds of at least 5 ms, so a second or more; a test still active after that fails
    // at the count of records below.
    for (int i = 0; i < 200 && !tests.active().isEmpty(); ++i) {
        QTest::qWait(5);
        settle();
    }
    // The folder has no test entry: one failed record, not two.
    ASSERT_EQ(tests.results().value(scope).size(), 1);
    EXPECT_EQ(tests.results().value(scope).first().detail, QStringLiteral("test_project"));
}

}  // namespace

namespace {

TEST_F(InspectorRoutingTest, TheHeaderOffersAQuickTestForATestableFolder)
{
    select(withFolder);
    // The newest button: a rebuilt header's old one waits for its deletion.
    auto button = [&]() -> QPushButton* {
        const auto all = view->findChildren<QPushButton*>(QStringLiteral("RunProjectTests"));
        return all.isEmpty() ? nullptr : all.last();
    };
    // With neither a branch nor a test entry found, all 100 rounds run, half a second or more,
    // which gives a wrongly offered button the time to appear.
    for (int i = 0; i < 100 && !view->state().branch && !view->state().testableFolder; ++i) {
        QTest::qWait(5);
        settle();
    }
    EXPECT_FALSE(button()) << "no test entry, no button";

    // A test entry shows it once the context is read again.
    QFile marker(folder + QStringLiteral("/go.mod"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("module site\n");
    marker.close();
    // Going to another conversation and back has the folder's context read again, now with the
    // marker in place.
    select(plain);
    select(withFolder);
    for (int i = 0; i < 200 && !view->state().testableFolder; ++i) {
        QTest::qWait(5);
        settle();
    }
    ASSERT_TRUE(button());
    EXPECT_EQ(button()->text(), QStringLiteral("运行测试"));
    EXPECT_TRUE(button()->isEnabled());
    QTest::mouseClick(button(), Qt::LeftButton);
    // Only the queued click runs; the test's own steps wait for the event loop.
    QCoreApplication::sendPostedEvents(view.get(), QEvent::MetaCall);
    ASSERT_FALSE(StudioTestRuns::of(*workspace).active().isEmpty());
    view->refreshNow();
    ASSERT_TRUE(button());
    EXPECT_FALSE(button()->isEnabled()) << "disabled while this folder's test runs";
    EXPECT_EQ(view->state().studioRequest->mode, StudioMode::verification);
    for (int i = 0; i < 400 && !StudioTestRuns::of(*workspace).active().isEmpty(); ++i) {
        QTest::qWait(10);
        settle();
    }
    refresh();
    EXPECT_TRUE(button() && button()->isEnabled());
}

}  // namespace

namespace {

TEST_F(InspectorRoutingTest, ALiveWriteOpensTheWorkbenchUntilClosedByHandForThatRun)
{
    select(withFolder);
    // Stores a running run with one written file at the head of the history, opens its session and
    // returns the run's id with the context that close() needs.
    auto liveRun = [&](const QString& file) {
        ::Run run = Run::make(withFolder.id, {}, runstatus::running);
        run.operations = QList<ChatOperation>{fileStep(folder + u'/' + file)};
        workspace->modifyHistory([&](History& history) { history.runs.prepend(run); });
        return std::pair{run.id, workspace->sessions().open(withFolder.id, run.id, false, true)};
    };
    auto [first, context] = liveRun(QStringLiteral("index.html"));
    refresh();
    EXPECT_TRUE(view->state().inspectorOpen);
    EXPECT_EQ(view->state().inspectorRunID, first);
    EXPECT_EQ(view->state().inspectorPath, folder + QStringLiteral("/index.html"));
    ASSERT_TRUE(view->state().studioRequest);
    EXPECT_EQ(view->state().studioRequest->mode, StudioMode::review);

    // Closed by hand: the next file of the same run does not reopen it.
    view->toggleRightPane();
    refresh();
    // The same run gets a second file step, a change that would open the pane if the close by hand
    // weren't remembered for this run id.
    workspace->modifyHistory([&](History& history) {
        history.run(first)->operations->append(fileStep(folder + QStringLiteral("/app.js")));
    });
    refresh();
    EXPECT_FALSE(view->state().inspectorOpen);
    // The first session ends before the second opens, as both are of the same conversation.
    workspace->sessions().close(context, true);
    refresh();

    // The next run's first write opens it again.
    auto [second, next] = liveRun(QStringLiteral("app.js"));
    refresh();
    EXPECT_TRUE(view->state().inspectorOpen);
    EXPECT_EQ(view->state().inspectorRunID, second);
    workspace->sessions().close(next, true);
}

}  // namespace
