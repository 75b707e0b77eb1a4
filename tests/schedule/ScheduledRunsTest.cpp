/*
 * Runs scheduled jobs from end to end: a due job becomes a new conversation, a model turn against
 * a fake server and a run in the history. A test first plays an earlier launch, which leaves
 * settings and history in a temporary home, then writes the jobs file, then launches the workspace
 * over both. From there the workspace's time moves through a ManualClock, either by whole passes
 * or slowly inside pump, which also processes the events that replies need. The order of building
 * and taking down matters, since the objects refer to one another.
 */
#include "agent/AgentRuntime.h"
#include "base/Async.h"
#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "schedule/ScheduledLibrary.h"
#include "shell/BackgroundCommandManager.h"
#include "store/HistoryDiskWriter.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceEnvironment.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "turns/ScheduledTurns.h"
#include "turns/TurnLifecycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The default finish is a JSON null, not an undefined value, so a chunk without a reason still
// carries "finish_reason": null. Only an undefined value leaves the key out.
QByteArray chunk(const QJsonObject& delta, const QJsonValue& finish = QJsonValue())
{
    QJsonObject choice{{"index", 0}, {"delta", delta}};
    if (!finish.isUndefined())
        choice.insert("finish_reason", finish);
    return QJsonDocument(QJsonObject{{"model", "test-model"}, {"choices", QJsonArray{choice}}})
        .toJson(QJsonDocument::Compact);
}

// The text comes in one chunk and the stop reason in a second, empty one. No tool is called, so
// the turn is over after a single request.
FakeResponse answer(const QString& text)
{
    return FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", text}}), chunk({}, "stop")}));
}

// The arguments are a string that holds JSON, not a nested object, hence the inner encoding. After
// this reply the agent runs the tool and asks the model again, so a test must queue a further
// answer behind it.
FakeResponse writeCall(const QString& path)
{
    const QJsonObject arguments{{"path", path}, {"content", "x\n"}};
    const QJsonObject call{{"index", 0},
                           {"id", "call_0"},
                           {"type", "function"},
                           {"function", QJsonObject{{"name", "write_text_file"},
                                                    {"arguments", QString::fromUtf8(QJsonDocument(arguments).toJson(
                                                                      QJsonDocument::Compact))}}}};
    return FakeResponse::eventStream(
        FakeResponse::sseEvents({chunk({{"tool_calls", QJsonArray{call}}}), chunk({}, "tool_calls")}));
}

// Where the manual clock begins in each test. Due times are laid out around it, so the real date
// plays no part.
const QDateTime start(QDate(2026, 1, 7), QTime(10, 0), Qt::UTC);

// A real workspace over a temporary home, started the way the app starts it:
// the lifecycle and the scheduled runs exist before it loads.
class ScheduledRuns : public ::testing::Test {
protected:
    // The members up to the clock are declared before the workspace because it holds pointers to
    // them. Members are destroyed in reverse order, so these go last even when TearDown returns
    // early.
    TempHome home;
    InMemoryKeychain keychain;
    HistoryDiskWriter writer{[](const QString& path, const QByteArray& bytes) { atomicfile::write(path, bytes); }};
    FakeModelServer server;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<AgentRuntime> runtime;
    std::unique_ptr<TurnLifecycle> turns;
    std::unique_ptr<ScheduledTurns> scheduled;
    APIConnection connection;
    QUuid shown;  // the conversation the user looks at

    // Needed before any workspace is built, since environment() hands out the clock's address.
    void SetUp() override { clock = std::make_unique<ManualClock>(start); }

    void TearDown() override
    {
        // A test that stopped before launch has no runtime either, so there is nothing to cancel
        // or stop.
        if (!workspace)
            return;
        for (ConversationSession* session : workspace->sessions().router().live())
            if (session->active)
                session->active->cancel();
        // Cancelling only asks a run to end; its session leaves the router while events are
        // processed. The result is not checked, so after five seconds the rest is taken down
        // regardless.
        pump([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(runtime->backgroundCommands().stopAll(std::nullopt));
        // The reverse of launch: each object holds references to ones built before it.
        scheduled.reset();
        turns.reset();
        runtime.reset();
        workspace.reset();
    }

    // Used for the earlier and the later workspace alike. Sharing the folders, defaults and
    // keychain is how the second finds what the first left. The pointers are borrowed, and the
    // fixture stays the owner.
    WorkspaceEnvironment environment()
    {
        WorkspaceEnvironment environment;
        environment.appFolder = home.dataHome() + QStringLiteral("/Halvex");
        environment.documentsFolder = home.path() + QStringLiteral("/Documents");
        environment.defaults = &home.defaults();
        environment.skinDefaults = &home.defaults();
        environment.keychain = &keychain;
        environment.writer = &writer;
        environment.clock = clock.get();
        return environment;
    }

    // An earlier launch: full access, a selected conversation and, with a model, the chosen connection.
    void earlierLaunch(bool chooseModel)
    {
        // A local, so this workspace is gone before launch builds the next one over the same
        // files.
        Workspace earlier(environment());
        async::runBlocking(earlier.load());
        // Filled in even when no model is chosen, so that a test can save this connection later,
        // while the workspace is running.
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("test-model")};
        if (chooseModel) {
            async::runBlocking(earlier.connections().save(connection, QStringLiteral("sk-test")));
            earlier.models().use(ModelChoice{connection, QStringLiteral("test-model")});
        }
        Conversation conversation;
        // The id is kept in shown; made() tells the clock's conversations apart by it.
        conversation.id = shown = QUuid::createUuid();
        conversation.title = QStringLiteral("我在看的");
        conversation.messages = {Message::make(true, QStringLiteral("你好"))};
        earlier.modifyHistory([&](History& history) { history.conversations.prepend(conversation); });
        earlier.setSelected(shown);
        // With full access as the mode, a request for approval in a later run has to come from the
        // job's own setting.
        ASSERT_TRUE(async::runBlocking(earlier.changeAccess(Access::full)));
        // The next launch reads this state from disk, so the writes must be finished first.
        async::runBlocking(earlier.flushed());
    }

    QString automationPath() const { return home.dataHome() + QStringLiteral("/Halvex/automation.json"); }

    // Bypasses the library, so nextRun stays exactly as given. Meant for before launch; once the
    // workspace is up, the tests add jobs through the library's save.
    void storeJobs(const QList<ScheduledJob>& jobs)
    {
        ScheduledArchive archive;
        archive.jobs = jobs;
        QDir().mkpath(QFileInfo(automationPath()).absolutePath());
        atomicfile::write(automationPath(), archive.encode());
    }

    void launch()
    {
        workspace = std::make_unique<Workspace>(environment());
        runtime = std::make_unique<AgentRuntime>(*workspace);
        turns = std::make_unique<TurnLifecycle>(*workspace, agentTurnOf(runtime->runner()));
        scheduled = std::make_unique<ScheduledTurns>(*turns);
        async::runBlocking(workspace->load());
        QCoreApplication::processEvents();  // the clock's first pass
    }

    // Processes events while the clock creeps on (far less than a pass between
    // checks), a millisecond a round but never ahead of real time: spinning
    // while a reply is on its way must not outrun the stream's idle limit.
    bool pump(const std::function<bool()>& done, int limitMs = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        qint64 crept = 0;
        // The condition is tested before the limit, so one that already holds returns at once
        // without processing an event.
        while (!done()) {
            // The limit counts real time, because the replies come from a server that does not
            // follow the manual clock.
            const qint64 elapsed = timer.elapsed();
            if (elapsed > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // At most one millisecond a round, while a round may wait up to five. After 100 rounds
            // of 5 ms the clock has moved 100 ms in 500 ms of real time.
            if (crept < elapsed) {
                clock->advance(1);
                ++crept;
            }
        }
        return true;
    }

    // One pass of the clock.
    void nextPass()
    {
        clock->advance(ScheduledLibrary::passIntervalMs);
        // Lets whatever the pass has queued get under way before the test looks at the result.
        QCoreApplication::processEvents();
    }

    // nextRun holds the start's own time of day, not hour 9, and counts as it stands when written
    // by storeJobs. save works it out afresh for a new job, so tests that use save pass a moment
    // two days back to make the job due.
    ScheduledJob dueJob(const QString& title, qint64 daysAgo)
    {
        ScheduledJob job;
        job.title = title;
        job.prompt = QStringLiteral("请总结") + title;
        job.hour = 9;
        job.minute = 0;
        job.nextRun = Timestamp::fromDateTime(start.addDays(-daysAgo));
        return job;
    }

    // The conversations the clock made, newest first.
    QList<Conversation> made() const
    {
        QList<Conversation> list;
        for (const Conversation& conversation : workspace->history().conversations)
            if (conversation.id != shown)
                list.append(conversation);
        return list;
    }

    // The leading colons are needed: testing::Test has a member called Run, which would be found
    // first in here. The result points into the workspace's history, so fetch it again after
    // processing events.
    const ::Run* runOf(const QUuid& conversation) const
    {
        for (const ::Run& run : workspace->history().runs)
            if (run.conversation == conversation)
                return &run;
        return nullptr;
    }

    // The status may turn final before the session has left the router or the lifecycle has let
    // go, and a pass at that point could still meet a busy workspace. A conversation without a run
    // does not count as settled.
    bool settled(const QUuid& conversation) const
    {
        const ::Run* run = runOf(conversation);
        return run && !runstatus::isLive(run->status) && !workspace->sessions().router().find(conversation) &&
               !turns->isBusy(conversation);
    }

    // The conversation must be in the history, since the lookup is dereferenced directly.
    QStringList texts(const QUuid& conversation) const
    {
        QStringList list;
        for (const Message& message : workspace->history().conversation(conversation)->messages)
            list.append(message.text);
        return list;
    }
};

TEST_F(ScheduledRuns, AJobDueDaysAgoRunsOnceAtStartInANewChat)
{
    earlierLaunch(true);
    // Three daily runs were missed, yet one chat is expected: the next run is counted from the
    // start, not from the old due time.
    ScheduledJob job = dueJob(QStringLiteral("日报"), 3);
    job.prompt = QStringLiteral("读 https://example.com/news 写日报");
    storeJobs({job});
    // Queued before launch, because the job starts during it.
    server.enqueue(answer(QStringLiteral("今天的日报")));
    launch();

    ASSERT_EQ(made().size(), 1);
    const Conversation chat = made().first();
    EXPECT_EQ(workspace->history().conversations.first().id, chat.id);
    EXPECT_EQ(chat.title, QStringLiteral("日报"));
    EXPECT_EQ(workspace->selected(), shown);
    const ScheduledJob marked = workspace->library().archive().jobs.first();
    EXPECT_EQ(marked.lastRun, Timestamp::fromDateTime(start));
    // Worked out in the workspace's own zone, in which the job's hour is meant. The bound below
    // holds in whichever zone that is, as a daily job is at most a day away.
    EXPECT_EQ(marked.nextRun, job.next(Timestamp::fromDateTime(start), workspace->library().zone()));
    EXPECT_LE(marked.nextRun.secondsSince(Timestamp::fromDateTime(start)), 86400);

    ASSERT_TRUE(pump([&] { return settled(chat.id); }));
    EXPECT_EQ(runOf(chat.id)->status, runstatus::completed);
    EXPECT_EQ(texts(chat.id), (QStringList{job.prompt, QStringLiteral("今天的日报")}));
    EXPECT_EQ(workspace->selected(), shown);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().body.contains("写日报"));

    // Later passes and a reloaded store find nothing due.
    for (int pass = 0; pass < 3; ++pass)
        nextPass();
    EXPECT_EQ(made().size(), 1);
    int started = 0;
    // This library never starts its clock, so the lock held by the workspace does not matter;
    // runDue is called on it directly.
    ScheduledLibrary reloaded(automationPath());
    reloaded.runDue(Timestamp::fromDateTime(clock->now()), true, [&](const ScheduledJob&) { ++started; });
    EXPECT_EQ(started, 0);
}

TEST_F(ScheduledRuns, NothingStartsWithoutAModelThenOneRun)
{
    earlierLaunch(false);
    storeJobs({dueJob(QStringLiteral("日报"), 1)});
    launch();
    ASSERT_FALSE(workspace->models().choice());
    // 720 passes of five seconds make 3600 seconds.
    for (int pass = 0; pass < 720; ++pass)  // an hour
        clock->advance(ScheduledLibrary::passIntervalMs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(made().isEmpty());
    // Left unmarked, the job stays due and is not lost while there is no model.
    EXPECT_FALSE(workspace->library().archive().jobs.first().lastRun);

    server.enqueue(answer(QStringLiteral("好")));
    // The connection that the earlier launch prepared but did not save.
    async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-test")));
    workspace->models().use(ModelChoice{connection, QStringLiteral("test-model")});
    nextPass();
    ASSERT_EQ(made().size(), 1);
    nextPass();
    EXPECT_EQ(made().size(), 1);
    // The job was marked on the first of the two passes, five seconds before the clock's present
    // time.
    EXPECT_EQ(workspace->library().archive().jobs.first().lastRun, Timestamp::fromDateTime(clock->now().addSecs(-5)));
    ASSERT_TRUE(pump([&] { return settled(made().first().id); }));
}

// Takes a pointer because the coroutine runs on after the call and has to see the caller's flag
// change. The flag must therefore live until the loop has ended.
QCoro::Task<> holdUntil(const bool* release)
{
    while (!*release)
        co_await async::sleep(std::chrono::milliseconds(1));
}

TEST_F(ScheduledRuns, ALiveRunHoldsDueJobsWhichThenStartOnePerPass)
{
    earlierLaunch(true);
    // Reopened with nothing due, so the run below is live first.
    storeJobs({});
    launch();
    bool release = false;
    // A turn in the user's own conversation whose work is only to wait, so it stays live for as
    // long as the test wants.
    ASSERT_TRUE(turns->startSession(shown, QStringLiteral("我的任务"), false, false,
                                    [&](RunContext) { return holdUntil(&release); }));
    // The passes below prove nothing unless the run is active by then.
    ASSERT_TRUE(pump([&] { return workspace->sessions().shown().session().active.has_value(); }));

    ScheduledJob first = dueJob(QStringLiteral("甲"), 0);
    ScheduledJob second = dueJob(QStringLiteral("乙"), 0);
    // Counted from two days back, nextRun falls at least a day before the start, so both jobs are
    // due at once. They share the same moment, and the order of saving decides which goes first.
    workspace->library().save(first, Timestamp::fromDateTime(start.addDays(-2)));
    workspace->library().save(second, Timestamp::fromDateTime(start.addDays(-2)));
    for (int pass = 0; pass < 720; ++pass)
        clock->advance(ScheduledLibrary::passIntervalMs);
    EXPECT_TRUE(made().isEmpty());

    release = true;
    ASSERT_TRUE(pump([&] { return settled(shown); }));
    // Both replies are queued in the order in which the jobs are expected to ask for them.
    server.enqueue(answer(QStringLiteral("甲的答复")));
    server.enqueue(answer(QStringLiteral("乙的答复")));
    nextPass();
    ASSERT_EQ(made().size(), 1);
    EXPECT_EQ(made().first().title, QStringLiteral("甲"));
    // The next pass meets a live run.
    nextPass();
    EXPECT_EQ(made().size(), 1);
    // The second job cannot start until the first has settled.
    ASSERT_TRUE(pump([&] { return settled(made().first().id); }));
    nextPass();
    ASSERT_EQ(made().size(), 2);
    EXPECT_EQ(made().first().title, QStringLiteral("乙"));
    ASSERT_TRUE(pump([&] { return settled(made().first().id); }));
    EXPECT_EQ(texts(made().first().id).last(), QStringLiteral("乙的答复"));
    EXPECT_EQ(workspace->selected(), shown);
}

TEST_F(ScheduledRuns, OnlyAJobThatFollowsTheAccessModeSkipsTheApproval)
{
    struct Row {
        const char* name;
        std::optional<bool> followAccess;
        bool asks;
    };
    // An absent value has to act like false. The access mode is full in all three rows, so
    // followAccess is the one setting that differs.
    const Row rows[] = {{"absent", std::nullopt, true}, {"false", false, true}, {"true", true, false}};
    earlierLaunch(true);
    storeJobs({});
    launch();
    ASSERT_EQ(workspace->access(), Access::full);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A folder for each row, so that a file written for one row cannot satisfy the check of
        // the next.
        const QString folder = home.path() + QStringLiteral("/work-") + QString::fromUtf8(row.name);
        QDir().mkpath(folder);
        ScheduledJob job = dueJob(QStringLiteral("写文件"), 0);
        job.followAccess = row.followAccess;
        job.directory = StoredUrl::fromLocalPath(folder, true);
        // Measured from the clock's present time, which has crept on during the rows before.
        workspace->library().save(job, Timestamp::fromDateTime(clock->now().addDays(-2)));
        server.enqueue(writeCall(folder + QStringLiteral("/a.txt")));
        server.enqueue(answer(QStringLiteral("写好了")));
        nextPass();
        ASSERT_FALSE(made().isEmpty());
        const QUuid id = made().first().id;
        EXPECT_EQ(made().first().projectFolder, job.directory);
        bool asked = false;
        // The condition also acts: it answers the approval when one appears. Without that the run
        // would wait for the user and pump would run into its limit.
        ASSERT_TRUE(pump([&] {
            const ConversationSession* session = workspace->sessions().router().find(id);
            if (session && session->approval) {
                asked = true;
                EXPECT_TRUE(session->requiresApproval);
                workspace->sessions().shownForUser().resolve(true, session->approval->id);
            }
            return settled(id);
        }));
        // Checked after the run has settled, so false means that no request was seen in the whole
        // run.
        EXPECT_EQ(asked, row.asks);
        EXPECT_EQ(runOf(id)->status, runstatus::completed);
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/a.txt")));
        // Leaves the next row with its own job only.
        workspace->library().removeJob(job.id);
    }
}

TEST_F(ScheduledRuns, AKeychainFailureEndsTheRunAsFailedWithOneReply)
{
    earlierLaunch(true);
    storeJobs({dueJob(QStringLiteral("日报"), 1)});
    // Armed after the earlier launch, so that saving the key there succeeds and the failure meets
    // the scheduled run.
    keychain.failNextWith(-25308);
    launch();
    ASSERT_EQ(made().size(), 1);
    const QUuid id = made().first().id;
    ASSERT_TRUE(pump([&] { return settled(id); }));
    EXPECT_EQ(runOf(id)->status, runstatus::failed);
    const QStringList all = texts(id);
    // The job's prompt and a single reply that tells of the failure.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.first(), QStringLiteral("请总结日报"));
    EXPECT_FALSE(all.last().isEmpty());
    // The same text must stand among the run's steps, not only in the chat.
    EXPECT_TRUE(runOf(id)->steps.contains(all.last()));
    // The run ended before anything was sent to the model.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ScheduledRuns, ASecondProcessRunsNoClock)
{
    earlierLaunch(true);
    storeJobs({dueJob(QStringLiteral("日报"), 1)});
    QProcess other;
    // flock holds the lock for as long as its command runs; thirty seconds leave the launch below
    // ample time.
    other.start(QStringLiteral("flock"), {automationPath() + QStringLiteral(".lock"), QStringLiteral("sleep"),
                                          QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    // A started process need not have taken the lock yet, so it is probed until flock -n reports
    // it held with status 1.
    ASSERT_TRUE(pumpUntil([&] {
        return QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), automationPath() + QStringLiteral(".lock"),
                                                           QStringLiteral("true")}) == 1;
    }, 5000));
    launch();
    // Moves time on by a full interval, so that a clock started in spite of the lock would show
    // itself.
    nextPass();
    EXPECT_FALSE(workspace->library().isRunning());
    EXPECT_TRUE(made().isEmpty());
    // The due job is left as it was, with no mark from the process that was refused the lock.
    EXPECT_FALSE(workspace->library().archive().jobs.first().lastRun);
    other.kill();
    other.waitForFinished();
}

}  // namespace
