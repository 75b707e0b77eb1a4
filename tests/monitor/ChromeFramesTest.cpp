#include "agent/calls/UIAutomationLock.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "monitor/ChromeFrames.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

void pump()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

const QString reply = QString::fromUtf8(QJsonDocument(QJsonObject{{"title", "  收件箱 - 邮件  "},
                                                                  {"url", "https://mail.example/inbox"},
                                                                  {"dataURL", "data:image/jpeg;base64,AAAA"},
                                                                  {"cursor", QJsonObject{{"x", 0.25}, {"y", 0.5}, {"pulse", true}}}})
                                            .toJson(QJsonDocument::Compact));

// A run with a Chrome step on the test clock, the lock it holds for the
// call, and a fake extension whose screenshot takes replyMs to arrive.
class ChromeFrames : public ::testing::Test {
protected:
    TempHome home;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ManualClock> clock;
    UIAutomationLock lock;
    QUuid conversation = QUuid::createUuid();
    QUuid runID = QUuid::createUuid();
    RunContext context;
    int requests = 0;
    qint64 replyMs = 300;
    QString replyText = reply;
    QList<QString> saved;

    void SetUp() override
    {
        workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
        async::runBlocking(workspace->flushed());
        context = testsupport::openedRun(*workspace, conversation, runID);
        clock = std::make_unique<ManualClock>();
    }

    void TearDown() override { clock.reset(); }

    ChatOperation begin(const QString& tool, std::optional<OperationVisualSnapshot::Source> source)
    {
        ChatOperation operation = ChatOperation::tool(tool, QJsonObject());
        if (source) {
            OperationVisualSnapshot snapshot;
            snapshot.source = *source;
            snapshot.targetLabel = QStringLiteral("旧标签");
            operation.extras().visualSnapshot = snapshot;
        }
        workspace->sessions().of(context).setRunOperation(operation);
        workspace->sessions().of(context).session().monitor.latestVisualOperation = operation.id;
        return operation;
    }

    chromeframes::Services services()
    {
        chromeframes::Services s;
        s.reserve = [this](CancellationToken token) { return lock.reserve(std::move(token)); };
        s.chromeOwner = [this] { return lock.chromeOwner; };
        s.request = [this](CancellationToken token) -> QCoro::Task<QString> {
            ++requests;
            co_await async::sleep(std::chrono::milliseconds(replyMs), token);
            co_return replyText;
        };
        s.savePicture = [this](const QString& dataURL) {
            saved.append(dataURL);
            return std::optional(ChatImageReference{QUuid::createUuid(), QStringLiteral("frame"), ChatImageReference::Format::jpg});
        };
        return s;
    }

    std::optional<OperationVisualSnapshot> liveSnapshot() const
    {
        const auto operation = workspace->sessions().of(context).runOperation();
        return operation ? operation->visualSnapshot() : std::nullopt;
    }
};

TEST_F(ChromeFrames, NoTaskWhereNoFrameIsWanted)
{
    using Source = OperationVisualSnapshot::Source;
    struct Row {
        const char* name;
        QString tool;
        std::optional<Source> source;
    };
    const Row rows[] = {{"Screenshot", "chrome_screenshot", Source::chrome},
                        {"BrowserSnapshot", "chrome_read", Source::browser},
                        {"DesktopSnapshot", "chrome_read", Source::desktopApp}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin(row.tool, row.source);
        EXPECT_FALSE(chromeframes::start(*workspace, context, services()));
    }
    workspace->sessions().of(context).setRunOperation(std::nullopt);
    EXPECT_FALSE(chromeframes::start(*workspace, context, services()));
    begin(QStringLiteral("chrome_read"), std::nullopt);
    EXPECT_TRUE(chromeframes::start(*workspace, context, services()));  // no snapshot yet still starts
}

// The frame's label is the page's title, cut to 36 characters and then
// marked with "…".
TEST_F(ChromeFrames, ThePagesTitleLabelsTheFrame)
{
    struct Row {
        const char* name;
        QString title;
        QString label;
    };
    const Row rows[] = {
        {"short", QStringLiteral("  收件箱  "), QStringLiteral("收件箱")},
        {"of36", QString(36, u'页'), QString(36, u'页')},
        {"longer", QString(37, u'页'), QString(36, u'页') + QStringLiteral("…")},
    };
    lock.chromeOwner = runID;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replyText = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"title", row.title}, {"dataURL", "data:image/jpeg;base64,AAAA"}})
                .toJson(QJsonDocument::Compact));
        begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
        ASSERT_TRUE(chromeframes::start(*workspace, context, services()));
        pump();
        clock->advance(300);
        pump();
        const std::optional<OperationVisualSnapshot> snapshot = liveSnapshot();
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->targetLabel, row.label);
    }
}

TEST_F(ChromeFrames, QueuesBehindTheRunAndGetsTheLockBeforeItsNextCall)
{
    lock.chromeOwner = runID;
    AsyncLock::Guard call = async::runBlocking(lock.acquire(runID, {}, CancellationToken::none()));
    const ChatOperation operation = begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
    const std::optional<CancellationToken> token = chromeframes::start(*workspace, context, services());
    ASSERT_TRUE(token);
    EXPECT_EQ(workspace->sessions().of(context).session().monitor.pendingChromeFrame, token);
    pump();
    EXPECT_EQ(requests, 0);  // waits behind the run's own hold

    call.release();
    std::optional<AsyncLock::Guard> next;
    async::launch([](UIAutomationLock* lock, QUuid run, std::optional<AsyncLock::Guard>* next) -> QCoro::Task<> {
        *next = co_await lock->acquire(run, {}, CancellationToken::none());
    }(&lock, runID, &next));
    pump();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(next.has_value());
    clock->advance(300);
    pump();
    EXPECT_TRUE(next.has_value());  // the frame task released the lock

    const std::optional<OperationVisualSnapshot> snapshot = liveSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->targetLabel, QStringLiteral("收件箱 - 邮件"));
    EXPECT_EQ(snapshot->cursorX, 0.25);
    EXPECT_EQ(snapshot->cursorY, 0.5);
    EXPECT_TRUE(snapshot->cursorPulse);
    EXPECT_TRUE(snapshot->image.has_value());
    EXPECT_EQ(saved, QList<QString>{QStringLiteral("data:image/jpeg;base64,AAAA")});
}

TEST_F(ChromeFrames, AnotherOwnerFreesTheLockAtOnceAndSendsNothing)
{
    for (const std::optional<QUuid> owner : {std::optional<QUuid>(QUuid::createUuid()), std::optional<QUuid>()}) {
        lock.chromeOwner = owner;
        begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
        ASSERT_TRUE(chromeframes::start(*workspace, context, services()));
        pump();
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(requests, 0);
    }
}

TEST_F(ChromeFrames, ATwoSecondReplyGivesNothingAndTheLockGoesAtTheTimeOut)
{
    lock.chromeOwner = runID;
    replyMs = 2000;
    begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
    const std::optional<OperationVisualSnapshot> before = liveSnapshot();
    ASSERT_TRUE(chromeframes::start(*workspace, context, services()));
    pump();
    EXPECT_EQ(requests, 1);
    clock->advance(1799);
    pump();
    EXPECT_TRUE(lock.held());
    clock->advance(1);
    pump();
    EXPECT_FALSE(lock.held());
    clock->advance(500);
    pump();
    EXPECT_EQ(liveSnapshot(), before);
}

TEST_F(ChromeFrames, CancelledWhileTheScreenshotIsUnderWayFreesTheLockAtOnce)
{
    lock.chromeOwner = runID;
    begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
    const std::optional<OperationVisualSnapshot> before = liveSnapshot();
    const std::optional<CancellationToken> token = chromeframes::start(*workspace, context, services());
    ASSERT_TRUE(token);
    pump();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(lock.held());
    // The next Chrome step begins: the picture gives way without waiting for the screenshot.
    token->cancel();
    pump();
    EXPECT_FALSE(lock.held());
    clock->advance(300);
    pump();
    EXPECT_EQ(liveSnapshot(), before);
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(ChromeFrames, AStepThatFollowsWithinTheQuietWaitGetsNoPictureToWaitFor)
{
    lock.chromeOwner = runID;
    begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
    chromeframes::Services quiet = services();
    quiet.quietMs = chromeframes::quietMs;
    std::optional<CancellationToken> token = chromeframes::start(*workspace, context, std::move(quiet));
    ASSERT_TRUE(token);
    pump();
    clock->advance(chromeframes::quietMs - 1);
    pump();
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(lock.held());
    token->cancel();
    clock->advance(1);
    pump();
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(lock.held());

    // Left quiet, it asks for its picture.
    quiet = services();
    quiet.quietMs = chromeframes::quietMs;
    ASSERT_TRUE(chromeframes::start(*workspace, context, std::move(quiet)));
    clock->advance(chromeframes::quietMs);
    pump();
    EXPECT_EQ(requests, 1);
}

TEST_F(ChromeFrames, CancelledWhileQueuedLeavesTheQueue)
{
    lock.chromeOwner = runID;
    AsyncLock::Guard call = async::runBlocking(lock.acquire(runID, {}, CancellationToken::none()));
    begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
    const std::optional<CancellationToken> token = chromeframes::start(*workspace, context, services());
    pump();
    EXPECT_EQ(lock.waiterCount(), 1);
    token->cancel();
    pump();
    EXPECT_EQ(lock.waiterCount(), 0);
    call.release();
    pump();
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(lock.held());
}

TEST_F(ChromeFrames, AFrameAfterTheStepEndedGoesIntoTheStoredRun)
{
    lock.chromeOwner = runID;
    const ChatOperation operation = begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
    ASSERT_TRUE(chromeframes::start(*workspace, context, services()));
    // The step finishes and moves into the run before the reply arrives.
    workspace->modifyHistory([&](History& history) { history.run(runID)->operations = QList<ChatOperation>{operation}; });
    workspace->sessions().of(context).setRunOperation(std::nullopt);
    pump();
    clock->advance(300);
    pump();
    const ::Run* run = workspace->history().run(runID);
    ASSERT_TRUE(run && run->operations);
    ASSERT_TRUE(run->operations->front().visualSnapshot());
    EXPECT_EQ(run->operations->front().visualSnapshot()->targetLabel, QStringLiteral("收件箱 - 邮件"));

    // A frame for a step that is neither current nor stored changes nothing.
    workspace->modifyHistory([&](History& history) { history.run(runID)->operations = QList<ChatOperation>{}; });
    begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
    ASSERT_TRUE(chromeframes::start(*workspace, context, services()));
    workspace->sessions().of(context).setRunOperation(std::nullopt);
    pump();
    clock->advance(300);
    pump();
    EXPECT_TRUE(workspace->history().run(runID)->operations->isEmpty());
    async::runBlocking(workspace->flushed());
}

}  // namespace
