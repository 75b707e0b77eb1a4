/*
 * Checks how an operation is begun, relabelled as a shell command and finished, and in which order
 * the host is told. The bookkeeping functions keep their state in an OperationHost, here a fake
 * that stores plain values and logs its mutating calls by name. Beginning stamps the step with
 * time, reasoning, note and speaker and may publish a visual; finishing moves it into the current
 * run and saves. Comparing the call log as a whole makes the order part of the contract, so
 * reordering two host calls fails a test even if the final state is the same.
 */
#include "trace/OperationBookkeeping.h"

#include "base/Async.h"
#include "base/Clock.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using Source = OperationVisualSnapshot::Source;

// In-memory host whose public fields are both the inputs a test sets up and the results it
// inspects. Plain getters log nothing, so calls holds just the effects.
class FakeHost : public OperationHost {
public:
    QStringList calls;
    std::optional<ChatOperation> operation;
    QString reasoning;
    QString note;
    std::optional<QUuid> speaker;
    std::optional<OperationVisualSnapshot> visual;
    std::optional<Source> monitor;
    // An engaged but empty list means a run exists with no steps yet; nullopt means there is no
    // current run.
    std::optional<QList<ChatOperation>> runOperations = QList<ChatOperation>();
    std::optional<Timestamp> traceUpdatedAt;
    int persisted = 0;

    void flushStreamFrame(bool checkpoint) override { calls.append(checkpoint ? "flush(checkpoint)" : "flush"); }
    std::optional<ChatOperation> runOperation() const override { return operation; }
    void setRunOperation(const std::optional<ChatOperation>& value) override
    {
        operation = value;
        calls.append(value ? "setOperation" : "clearOperation");
    }
    QString liveReasoning() const override { return reasoning; }
    QString liveNote() const override { return note; }
    void restartLiveReasoning() override
    {
        reasoning.clear();
        calls.append("restartReasoning");
    }
    void clearLiveNote() override
    {
        note.clear();
        calls.append("clearNote");
    }
    std::optional<QUuid> speakerID() const override { return speaker; }
    // Returns the preset visual with the stage note filled in, or nothing when the test set none.
    std::optional<OperationVisualSnapshot> initialVisual(const ChatOperation& op, const QJsonObject&,
                                                         const std::optional<QString>& stageNote) override
    {
        // The start time must be stamped before the host is asked for a visual.
        EXPECT_TRUE(op.started.has_value());
        auto snapshot = visual;
        if (snapshot)
            snapshot->stageNote = stageNote;
        return snapshot;
    }
    void setLatestVisualOperation(const QUuid&) override { calls.append("latestVisual"); }
    void cancelPendingChromeFrame() override { calls.append("cancelChromeFrame"); }
    std::optional<Source> monitorSource() const override { return monitor; }
    void publishMonitor(const OperationVisualSnapshot& snapshot) override
    {
        // Remembered so that a later monitorSource() reports what was published last.
        monitor = snapshot.source;
        calls.append("publishMonitor");
    }
    std::optional<QList<ChatOperation>> currentRunOperations() const override { return runOperations; }
    // Dereferences runOperations unchecked, so the caller must have confirmed that a run exists.
    void appendToCurrentRun(const ChatOperation& op, Timestamp at) override
    {
        runOperations->append(op);
        traceUpdatedAt = at;
        calls.append("append");
    }
    QCoro::Task<bool> persist() override
    {
        ++persisted;
        calls.append("persist");
        co_return true;
    }
};

ChatOperation searchStep()
{
    return ChatOperation::tool(QStringLiteral("web_search"), QJsonDocument::fromJson(R"({"query":"q"})").object());
}

// Without an image id the snapshot has no screenshot; with one, tests can make two steps refer to
// the same picture.
OperationVisualSnapshot snapshotFrom(Source source, std::optional<QUuid> image = std::nullopt)
{
    OperationVisualSnapshot snapshot;
    snapshot.source = source;
    snapshot.appName = QStringLiteral("app");
    snapshot.headline = QStringLiteral("h");
    if (image)
        snapshot.image = ChatImageReference{*image, QStringLiteral("frame"), ChatImageReference::Format::png};
    return snapshot;
}

TEST(OperationBookkeeping, BeginStampsAndRestartsReasoning)
{
    // Time stands still until advanced, so the start stamp can be compared with now() for
    // equality.
    ManualClock clock;
    FakeHost host;
    host.reasoning = QString(200, u'r');
    host.note = QStringLiteral("正在查资料");
    host.speaker = QUuid::createUuid();
    OperationBookkeeping::beginOperation(host, searchStep(), {}, QStringLiteral("stage"));
    ASSERT_TRUE(host.operation);
    EXPECT_EQ(host.operation->started, Timestamp::now());
    // The reasoning must be copied into the step before the live text is restarted, or it would be
    // lost.
    EXPECT_EQ(host.operation->reasoning(), QString(200, u'r'));
    EXPECT_EQ(host.operation->note(), QStringLiteral("正在查资料"));
    EXPECT_EQ(host.operation->speakerID(), host.speaker);
    EXPECT_FALSE(host.operation->visualSnapshot());
    EXPECT_TRUE(host.reasoning.isEmpty());
    // Unlike the reasoning, the live note survives the beginning of a step; finishing clears it.
    EXPECT_EQ(host.note, QStringLiteral("正在查资料"));
    // The first flush brings the live text up to date before it is read, the second follows the
    // new operation being set, and the restart comes last.
    EXPECT_EQ(host.calls, (QStringList{"flush(checkpoint)", "setOperation", "flush(checkpoint)", "restartReasoning"}));

    FakeHost quiet;
    OperationBookkeeping::beginOperation(quiet, searchStep(), {}, std::nullopt);
    // Empty live texts and a missing speaker leave the fields unset rather than holding empty
    // values.
    EXPECT_FALSE(quiet.operation->reasoning() || quiet.operation->note() || quiet.operation->speakerID());
}

TEST(OperationBookkeeping, MonitorShowsBrowserButKeepsDesktopWindow)
{
    // shown is what the monitor displays beforehand. A Chrome visual yields to a desktop window
    // but fills an empty monitor, while browser and desktop visuals replace what is there. Chrome
    // rows cancel the pending frame even when nothing is published.
    const struct {
        const char* name;
        Source source;
        std::optional<Source> shown;
        bool published;
        bool chromeCancelled;
    } rows[] = {
        {"ChromeOverDesktop", Source::chrome, Source::desktopApp, false, true},
        {"ChromeOverNothing", Source::chrome, std::nullopt, true, true},
        {"BrowserOverDesktop", Source::browser, Source::desktopApp, true, false},
        {"DesktopOverChrome", Source::desktopApp, Source::chrome, true, false},
    };
    for (const auto& row : rows) {
        FakeHost host;
        host.visual = snapshotFrom(row.source);
        host.monitor = row.shown;
        OperationBookkeeping::beginOperation(host, searchStep(), {}, QStringLiteral("note"));
        EXPECT_EQ(host.calls.contains("publishMonitor"), row.published) << row.name;
        EXPECT_EQ(host.calls.contains("cancelChromeFrame"), row.chromeCancelled) << row.name;
        // The step is recorded as the latest visual operation whether or not the monitor takes it.
        EXPECT_TRUE(host.calls.contains("latestVisual")) << row.name;
        EXPECT_EQ(host.operation->visualSnapshot()->stageNote, QStringLiteral("note")) << row.name;
    }
}

TEST(OperationBookkeeping, DescribeShellKeepsTheStep)
{
    FakeHost host;
    OperationBookkeeping::describeShellOperation(host, QStringLiteral("ls"), QStringLiteral("t"));
    EXPECT_TRUE(host.calls.isEmpty()) << "no current operation";

    ChatOperation current = searchStep();
    // A fixed, recognisable start time, so a step rebuilt with a fresh stamp would be noticed.
    current.started = Timestamp{100};
    current.extras().note = QStringLiteral("n");
    host.operation = current;
    // The cookie header makes the command sensitive: its text is replaced by a fixed notice and no
    // target summary is given, while id, start time and note carry over.
    OperationBookkeeping::describeShellOperation(host, QStringLiteral("curl -H 'Cookie: a' x"), QStringLiteral("执行终端命令"));
    EXPECT_EQ(host.operation->id, current.id);
    EXPECT_EQ(host.operation->started, current.started);
    EXPECT_EQ(host.operation->note(), current.note());
    EXPECT_EQ(host.operation->detail, QStringLiteral("命令参数已隐藏"));
    EXPECT_FALSE(host.operation->targetSummary);
    EXPECT_EQ(host.operation->icon, QStringLiteral("terminal"));
    EXPECT_EQ(host.operation->isShell, true);
}

TEST(OperationBookkeeping, FinishAppendsAndSaves)
{
    ManualClock clock;
    FakeHost host;
    host.note = QStringLiteral("note");
    OperationBookkeeping::beginOperation(host, searchStep(), {}, std::nullopt);
    // Separates the finish from the start, so the trace time below must come from the moment of
    // finishing.
    clock.advance(1500);
    // Drops the entries logged by beginOperation, leaving the finish sequence alone to compare.
    host.calls.clear();
    async::runBlocking(OperationBookkeeping::finishOperation(host));
    ASSERT_EQ(host.runOperations->size(), 1);
    EXPECT_EQ(host.traceUpdatedAt, Timestamp::now());
    EXPECT_FALSE(host.operation);
    EXPECT_TRUE(host.note.isEmpty());
    // The step joins the run before the live operation is cleared, so it is always held in at
    // least one place. Saving comes last, after the note is gone.
    EXPECT_EQ(host.calls, (QStringList{"append", "clearOperation", "flush(checkpoint)", "clearNote", "persist"}));
}

TEST(OperationBookkeeping, FinishWithoutRunOrOperationChangesNothing)
{
    FakeHost noOperation;
    async::runBlocking(OperationBookkeeping::finishOperation(noOperation));
    EXPECT_TRUE(noOperation.calls.isEmpty());

    // With no run to append to, the step and its note stay on the host instead of being dropped,
    // and nothing is saved.
    FakeHost runGone;
    runGone.operation = searchStep();
    runGone.runOperations = std::nullopt;
    runGone.note = QStringLiteral("n");
    async::runBlocking(OperationBookkeeping::finishOperation(runGone));
    EXPECT_TRUE(runGone.calls.isEmpty());
    EXPECT_TRUE(runGone.operation);
    EXPECT_EQ(runGone.note, QStringLiteral("n"));
}

TEST(OperationBookkeeping, ChromeFrameKeptByFirstStepOnly)
{
    // One id shared by both steps stands for a single screenshot seen twice.
    const QUuid image = QUuid::createUuid();
    FakeHost host;
    ChatOperation first = searchStep();
    first.extras().visualSnapshot = snapshotFrom(Source::chrome, image);
    host.runOperations = QList<ChatOperation>{first};

    ChatOperation second = searchStep();
    second.extras().visualSnapshot = snapshotFrom(Source::chrome, image);
    host.operation = second;
    async::runBlocking(OperationBookkeeping::finishOperation(host));
    ASSERT_EQ(host.runOperations->size(), 2);
    ASSERT_TRUE(host.runOperations->at(1).visualSnapshot());
    // The first step already holds this picture, so the second keeps its snapshot but loses the
    // image.
    EXPECT_FALSE(host.runOperations->at(1).visualSnapshot()->image);

    // Sharing an id is not enough: a browser snapshot keeps its image although the first step has
    // the same one.
    ChatOperation browser = searchStep();
    browser.extras().visualSnapshot = snapshotFrom(Source::browser, image);
    EXPECT_TRUE(OperationBookkeeping::withoutSharedScreenshot(browser, *host.runOperations).visualSnapshot()->image);
    // The reverse case: still a Chrome snapshot, but with a new id that no earlier step holds.
    ChatOperation otherImage = second;
    otherImage.extras().visualSnapshot->image->id = QUuid::createUuid();
    EXPECT_TRUE(OperationBookkeeping::withoutSharedScreenshot(otherImage, *host.runOperations).visualSnapshot()->image);
}

}  // namespace
