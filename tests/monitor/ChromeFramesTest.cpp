/*
 * Drives chromeframes::start through a whole screenshot round trip on a hand-moved clock: a Chrome
 * step is placed on a run, the task queues for the UI automation lock, asks a fake extension for a
 * picture, and the result is read back from the step or from the stored run. The fixture owns the
 * workspace, the lock and the counters the fake services write to, and tests steer a run by
 * setting chromeOwner, replyMs or replyText before the task reads them. Clock moves are mostly
 * wrapped in pump() calls, first to let the task reach its sleep and then to let the woken task
 * finish. The last two tests put real image files in a folder and wait for the outcome with
 * pumpUntil.
 */
#include "agent/calls/UIAutomationLock.h"
#include "attachments/ChatImageStore.h"
#include "attachments/image/FrameDecoder.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "monitor/ChromeFrames.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "support/LoadedWorkspace.h"
#include "support/PictureBomb.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One resumed coroutine can post the event that resumes the next, so a single pass could stop
// halfway down such a chain; hence several passes. It handles what is pending and does not wait,
// so work on another thread needs pumpUntil instead.
void pump()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// The title has blanks around it while the tests expect "收件箱 - 邮件", so trimming is checked along
// with the label. The cursor values 0.25 and 0.5 are exact in binary, which lets a test compare
// them with EXPECT_EQ.
const QString reply = QString::fromUtf8(QJsonDocument(QJsonObject{{"title", "  收件箱 - 邮件  "},
                                                                  {"url", "https://mail.example/inbox"},
                                                                  {"dataURL", "data:image/jpeg;base64,AAAA"},
                                                                  {"cursor", QJsonObject{{"x", 0.25}, {"y", 0.5}, {"pulse", true}}}})
                                            .toJson(QJsonDocument::Compact));

// Wraps real image bytes in a reply. Base64 makes the text about a third longer than the picture,
// so a caller that cares about the reply's size must measure this text and not the bytes.
QString answer(const QByteArray& picture, const char* format)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"title", "收件箱"},
                                  {"dataURL", QStringLiteral("data:image/%1;base64,").arg(QLatin1String(format)) +
                                                  QString::fromLatin1(picture.toBase64())}})
            .toJson(QJsonDocument::Compact));
}

// A run with a Chrome step on the test clock, the lock it holds for the
// call, and a fake extension whose screenshot takes replyMs to arrive.
class ChromeFrames : public ::testing::Test {
protected:
    // Declared before workspace and so destroyed after it: the folder outlives the workspace whose
    // environment is built from it.
    TempHome home;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ManualClock> clock;
    UIAutomationLock lock;
    QUuid conversation = QUuid::createUuid();
    QUuid runID = QUuid::createUuid();
    RunContext context;
    int requests = 0;
    // Read when the fake request runs, not when services() is built, and the same holds for
    // replyText. Both can therefore be changed until the request goes out.
    qint64 replyMs = 300;
    QString replyText = reply;
    // The data URLs handed to the fake savePicture, in order. It stays empty when a frame is
    // dropped before storing.
    QList<QString> saved;

    void SetUp() override
    {
        workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
        async::runBlocking(workspace->flushed());
        context = testsupport::openedRun(*workspace, conversation, runID);
        // The clock comes last, so loading the workspace and the blocking flush above run before
        // time is in the test's hands.
        clock = std::make_unique<ManualClock>();
    }

    // TearDown runs before any member is destroyed, so the clock goes first. Left to member order
    // it would go after the lock and just before the workspace.
    void TearDown() override { clock.reset(); }

    // Makes a new tool operation the run's current step and its latest visual operation, the state
    // in which start() is then called. With a source, the step already carries a snapshot labelled
    // 旧标签 and no picture, so a test can tell an untouched snapshot from an updated one. The
    // returned operation lets a test put the same step into the run's history later.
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

    // The lambdas reach the lock and the reply through this, so what a test changes after the call
    // still counts, and the result must not be used after the fixture is gone. quietMs is left at
    // its default, with which the request goes out without any clock movement; tests that need
    // another wait or another store overwrite that field on the returned object.
    chromeframes::Services services()
    {
        chromeframes::Services s;
        s.reserve = [this](CancellationToken token) { return lock.reserve(std::move(token)); };
        s.chromeOwner = [this] { return lock.chromeOwner; };
        s.request = [this](CancellationToken token) -> QCoro::Task<QString> {
            // Counted before the sleep, so a count of 1 means that the request was sent, not that
            // it was answered.
            ++requests;
            // Sleeping on the caller's token lets a cancel or the time-out end the wait early, and
            // then the reply below is never returned.
            co_await async::sleep(std::chrono::milliseconds(replyMs), token);
            co_return replyText;
        };
        s.savePicture = [this](const QString& dataURL) -> QCoro::Task<std::optional<ChatImageReference>> {
            saved.append(dataURL);
            // Nothing is written to disk, so tests on this fake can check that a reference is
            // present but cannot open its file.
            co_return ChatImageReference{QUuid::createUuid(), QStringLiteral("frame"), ChatImageReference::Format::jpg};
        };
        return s;
    }

    // Looks only at the run's current step. A step already moved into the history gives nullopt
    // here, as does one without a snapshot, so tests on stored steps read workspace->history()
    // instead.
    std::optional<OperationVisualSnapshot> liveSnapshot() const
    {
        const auto operation = workspace->sessions().of(context).runOperation();
        return operation ? operation->visualSnapshot() : std::nullopt;
    }
};

// start() returns a token when it began a task and nothing when no frame is wanted. The rows are
// refused because the step is itself a screenshot, or because its snapshot belongs to the browser
// or the desktop; a run without a current step is refused too.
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
    // Both sides of the limit: 36 characters stay as they are, while 37 become the first 36 plus
    // the mark, which is 37 characters again. The first row shows that blanks around the title are
    // trimmed.
    const Row rows[] = {
        {"short", QStringLiteral("  收件箱  "), QStringLiteral("收件箱")},
        {"of36", QString(36, u'页'), QString(36, u'页')},
        {"longer", QString(37, u'页'), QString(36, u'页') + QStringLiteral("…")},
    };
    // The task sends its request only while this run owns Chrome, so the owner has to be set
    // before the task is pumped.
    lock.chromeOwner = runID;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replyText = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"title", row.title}, {"dataURL", "data:image/jpeg;base64,AAAA"}})
                .toJson(QJsonDocument::Compact));
        // A new step for each row brings 旧标签 back, so a label left over from the row before cannot
        // pass the check.
        begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
        ASSERT_TRUE(chromeframes::start(*workspace, context, services()));
        pump();
        // Equal to replyMs: the request began its sleep in the pump above and wakes exactly here.
        clock->advance(300);
        pump();
        const std::optional<OperationVisualSnapshot> snapshot = liveSnapshot();
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->targetLabel, row.label);
    }
}

// The order on the lock is the point. The test holds it as the run's own call, the frame task
// queues second, and the run's next acquire comes third. Releasing the first hold must let the
// frame through before the next call, and that call must get the lock once the reply has been
// dealt with.
TEST_F(ChromeFrames, QueuesBehindTheRunAndGetsTheLockBeforeItsNextCall)
{
    lock.chromeOwner = runID;
    AsyncLock::Guard call = async::runBlocking(lock.acquire(runID, {}, CancellationToken::none()));
    const ChatOperation operation = begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
    const std::optional<CancellationToken> token = chromeframes::start(*workspace, context, services());
    ASSERT_TRUE(token);
    // The same token is kept on the session, so code that has only the session can cancel the
    // frame.
    EXPECT_EQ(workspace->sessions().of(context).session().monitor.pendingChromeFrame, token);
    pump();
    EXPECT_EQ(requests, 0);  // waits behind the run's own hold

    call.release();
    std::optional<AsyncLock::Guard> next;
    // The values go in as parameters and not as captures. Parameters are copied into the
    // coroutine's own frame, while captures live in the closure object, a temporary that is gone
    // at the end of this statement, before the coroutine resumes.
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
    // The data URL reaches savePicture once and unchanged.
    EXPECT_EQ(saved, QList<QString>{QStringLiteral("data:image/jpeg;base64,AAAA")});
}

// Another run owning Chrome and nobody owning it are treated alike: the lock is free again after
// one pump, with no clock movement. requests is not reset between the rows, so the 0 holds for
// both together.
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

// The reply is due at 2000 but the time-out comes at 1800: at 1799 the lock is still held, and 1
// ms later it is free. The further 500 bring the clock to 2300, past the moment the reply was due,
// to show that nothing reaches the snapshot late.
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

// The cancel must work without clock movement: the lock is free after one pump although the reply
// is still 300 ms away. Moving the clock past that point then shows that nothing was saved and
// that the snapshot equals the one taken before the start.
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

// The quiet wait comes before the lock is held: 1 ms short of its end there is no request and the
// lock is free, so the run's next call meets no obstacle. A cancel in that window ends the task
// before it asks for anything, even once the full wait has passed.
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

// A cancelled waiter has to leave the queue while the lock is still held by someone else. If it
// stayed, the release would hand the lock to a task that no longer wants it.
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

// The frame follows the step it was started for, not whatever is current when the reply arrives.
// Here that step has moved into the run's operations, so the label is looked for there.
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
    // The leading :: is needed because testing::Test has a member named Run, which a plain Run
    // would find first inside a fixture.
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
    // The history was changed, so the workspace is flushed before the fixture takes the temporary
    // home away.
    async::runBlocking(workspace->flushed());
}

// The frame stored as the app stores it: decoded, scaled and encoded on a
// pool thread. A screen's picture lands on the step at most 1280 pixels wide;
// one whose header says it is larger than any screen is not decoded at all.
TEST_F(ChromeFrames, TheAppsPictureIsDecodedOffTheMainThreadWithinItsBound)
{
    struct Row {
        const char* name;
        QByteArray picture;
        const char* format;
        bool kept;
    };
    // The bound lies between the second and third row: 7680 x 4320 is about 33 million pixels and
    // is kept, 30000 x 30000 is 900 million and is not. At four bytes a pixel the latter would
    // need 3.6 GB once decoded. A kept row must add one file and one decode, a refused one
    // neither.
    const Row rows[] = {
        {"ordinary", testsupport::halvedPng(1600, 1000), "png", true},
        {"an_8k_screen", testsupport::halvedPng(7680, 4320), "png", true},
        {"png_of_900_million_pixels", testsupport::halvedPng(30000, 30000), "png", false},
        {"jpeg_saying_45000_pixels_square", testsupport::claimedJpeg(45000, 45000), "jpeg", false},
    };
    QTemporaryDir folder;
    lock.chromeOwner = runID;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A short reply can describe a huge picture: every row stays under 1,500,000 characters,
        // so the length of the text says little about the pixels a decode would produce.
        ASSERT_LT(answer(row.picture, row.format).size(), 1500000);
        replyText = answer(row.picture, row.format);
        begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
        chromeframes::Services stored = services();
        stored.savePicture = chromeframes::storedOffThread(folder.path());
        // The decode counters and the folder carry over from row to row, so each row is compared
        // with values taken just before its own start.
        const int decodes = framedecoder::decodes();
        const int onMain = framedecoder::mainThreadDecodes();
        const qsizetype files = QDir(folder.path()).entryList(QDir::Files).size();
        ASSERT_TRUE(chromeframes::start(*workspace, context, std::move(stored)));
        pump();
        clock->advance(300);
        // The label changes from 旧标签 to 收件箱 even when the picture is refused, so it marks the end
        // of the work in both cases. A plain pump() would not do, since the picture is handled on
        // another thread.
        ASSERT_TRUE(pumpUntil([&] { return liveSnapshot() && liveSnapshot()->targetLabel == QStringLiteral("收件箱"); }));
        const std::optional<ChatImageReference> image = liveSnapshot()->image;
        EXPECT_EQ(image.has_value(), row.kept);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), files + (row.kept ? 1 : 0));
        // Both kept pictures, 1600 and 7680 wide, exceed the bound and must come out at exactly
        // 1280.
        if (image)
            EXPECT_EQ(QImageReader(ChatImageStore(folder.path()).path(*image)).size().width(), 1280);
        EXPECT_EQ(framedecoder::decodes(), decodes + (row.kept ? 1 : 0));
        EXPECT_EQ(framedecoder::mainThreadDecodes(), onMain);
    }
}

// While the picture is still being stored the next step begins, or the step
// ends and moves into the run: a picture for a step that gave way is dropped
// and its file removed; one for a step now stored goes into the run.
TEST_F(ChromeFrames, APictureStoredAfterItsStepMovedOnGoesWhereTheStepIs)
{
    struct Row {
        const char* name;
        bool nextStep;
    };
    const Row rows[] = {{"the_next_step_began", true}, {"the_step_moved_into_the_run", false}};
    QTemporaryDir folder;
    // The workspace and savePicture below work on the same folder, so the removal of a dropped
    // picture shows up in its listing.
    workspace->setImageFiles(std::make_shared<ChatImageStore>(folder.path()));
    lock.chromeOwner = runID;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replyText = reply;
        const ChatOperation operation = begin(QStringLiteral("chrome_click"), OperationVisualSnapshot::Source::chrome);
        // Clears what an earlier row stored, so storedSnapshot() begins with nothing.
        workspace->modifyHistory([&](History& history) { history.run(runID)->operations = QList<ChatOperation>{}; });
        chromeframes::Services slow = services();
        int made = 0;
        // The sleep takes no token, so cancelling the frame does not stop the store: the file is
        // written anyway and has to be dealt with afterwards.
        slow.savePicture = [&folder, &made](const QString&) -> QCoro::Task<std::optional<ChatImageReference>> {
            co_await async::sleep(std::chrono::milliseconds(500), CancellationToken::none());
            QImage picture(64, 32, QImage::Format_RGB32);
            picture.fill(Qt::white);
            for (int y = 0; y < 32; ++y)
                for (int x = 32; x < 64; ++x)
                    picture.setPixel(x, y, qRgb(0, 0, 0));
            // Tells a folder that is empty because the file was removed from one that is empty
            // because nothing was written yet.
            ++made;
            co_return ChatImageStore(folder.path()).saveVisualFrame(picture);
        };
        const std::optional<CancellationToken> token = chromeframes::start(*workspace, context, std::move(slow));
        ASSERT_TRUE(token);
        pump();
        // At 300 the reply arrives and storing begins, to end at 800. The step moves on between
        // the two.
        clock->advance(300);
        pump();
        if (row.nextStep) {
            token->cancel();
        } else {
            workspace->modifyHistory(
                [&](History& history) { history.run(runID)->operations = QList<ChatOperation>{operation}; });
            workspace->sessions().of(context).setRunOperation(std::nullopt);
        }
        clock->advance(500);
        // Looks the run up again at each call, so pumpUntil sees changes made while it waits.
        const auto storedSnapshot = [&]() -> std::optional<OperationVisualSnapshot> {
            const ::Run* run = workspace->history().run(runID);
            if (!run || !run->operations || run->operations->isEmpty())
                return std::nullopt;
            return run->operations->front().visualSnapshot();
        };
        // Settled: the picture went onto the stored step, or its file went away again.
        ASSERT_TRUE(pumpUntil([&] {
            return row.nextStep ? made == 1 && QDir(folder.path()).entryList(QDir::Files).isEmpty()
                                : storedSnapshot() && storedSnapshot()->image;
        }, 5000));
        const qsizetype files = QDir(folder.path()).entryList(QDir::Files).size();
        if (row.nextStep) {
            // The step that gave way keeps the snapshot begin() gave it: old label, no image.
            ASSERT_TRUE(liveSnapshot());
            EXPECT_EQ(liveSnapshot()->targetLabel, QStringLiteral("旧标签"));
            EXPECT_FALSE(liveSnapshot()->image);
            EXPECT_EQ(files, 0);
        } else {
            const std::optional<OperationVisualSnapshot> snapshot = storedSnapshot();
            ASSERT_TRUE(snapshot);
            EXPECT_EQ(snapshot->targetLabel, QStringLiteral("收件箱 - 邮件"));
            ASSERT_TRUE(snapshot->image);
            EXPECT_TRUE(QFile::exists(ChatImageStore(folder.path()).path(*snapshot->image)));
            // The rows share the folder, so a count of one also shows that the first row left
            // nothing behind.
            EXPECT_EQ(files, 1);
        }
    }
    async::runBlocking(workspace->flushed());
}

}  // namespace
