/*
 * Runs real shell commands through one BackgroundCommandManager and checks the texts, process ids
 * and signals that come out of it. A test starts a task, cuts the id out of the first line of the
 * start text and hands that id to status, stop or processId. Calls that return a future are
 * finished by async::runBlocking, while waitFor pumps the Qt event loop for changes that happen
 * between calls. Stopping a task also forgets its id, so a pid needed afterwards has to be read
 * first.
 */
#include "shell/BackgroundCommandManager.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "projects/ProcessProbe.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

class Background : public testing::Test {
protected:
    // Without a conversation to filter by, the stop covers the tasks of all conversations, so no
    // "sleep 300" outlives its test.
    void TearDown() override { async::runBlocking(manager.stopAll(std::nullopt)); }

    // A null conversation stands for the fixture's own chat. A wait of 0 still lets the manager
    // poll three times, about 300 ms.
    QString start(const QString& command, qint64 waitMs = 0, QUuid conversation = {},
                  BackgroundCommandManager::OutputCallback onOutput = {})
    {
        return async::runBlocking(manager.start(command, folder(), conversation.isNull() ? chat : conversation, waitMs, std::move(onOutput)));
    }

    QString stop(const QString& id) { return async::runBlocking(manager.stop(id)); }

    // "已启动后台任务 bg-12345678" holds a single space, so section 1 of the first line is "bg-12345678".
    static QString idOf(const QString& startText) { return startText.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 1, 1); }

    QString folder() const { return QDir(work.path()).canonicalPath(); }

    // Only WorkspaceError becomes text, so another exception still fails the test. The marker
    // keeps a call that succeeds apart from the expected messages.
    QString failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const WorkspaceError& error) {
            return error.message();
        }
        return QStringLiteral("<no failure>");
    }

    // Lets the event loop run (the manager drains meanwhile) until done() holds.
    static bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            // A child that hangs fails the test after a minute instead of stalling the whole run.
            if (timer.elapsed() > 60000)
                return false;
            // Returns as soon as no event is pending, so the loop keeps asking done() rather than
            // sleeping.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    TempHome home;
    QTemporaryDir work;
    QUuid chat = QUuid::createUuid();
    // Declared last and so destroyed first, while the home and work folders still exist.
    BackgroundCommandManager manager;
};

TEST_F(Background, ChattyChildNeverBlocksAndKeepsTheBoundedTail)
{
    // About 10 MB, far beyond a pipe's 64 KiB; nobody asks for the output while it runs.
    const QString id = idOf(start(QStringLiteral(
        "python3 -c \"import sys\nfor i in range(1250000): sys.stdout.write('%07d\\n' % i)\nprint('END')\"")));
    ASSERT_TRUE(id.startsWith(QStringLiteral("bg-")));
    // The child can exit only once its last write has been taken, so reaching zero shows that the
    // output was drained without a status call.
    ASSERT_TRUE(waitFor([&] { return manager.runningCount() == 0; })) << "the child blocked on its output";
    const QString status = manager.status(id);
    EXPECT_TRUE(status.contains(QStringLiteral("状态：已退出（退出码 0）"))) << qPrintable(status);
    const QString output = status.section(QStringLiteral("最近输出：\n"), 1);
    EXPECT_TRUE(output.startsWith(QStringLiteral("…（早期日志已省略）\n")));
    EXPECT_TRUE(output.endsWith(QStringLiteral("1249999\nEND")));
    // The notice comes on top of the 12000 characters. The line break that print puts after END is
    // gone from the text, and the size is still exactly the bound.
    EXPECT_EQ(output.size(), QStringLiteral("…（早期日志已省略）\n").size() + 12000);
}

TEST_F(Background, StartWaitsForTheFirstOutputAndStopsEarlyWhenTheCommandEnds)
{
    std::optional<QString> preview;
    std::optional<qint32> code;
    int calls = 0;
    const QString text = start(QStringLiteral("echo starting; echo on port 5173; exit 3"), 10000, {},
                               [&](std::optional<QString> p, std::optional<qint32> c) {
                                   ++calls;
                                   preview = p;
                                   code = c;
                               });
    const QString id = idOf(text);
    // The two-argument arg() fills both places in one pass, so a percent sign in the folder's name
    // would not be taken for a placeholder.
    EXPECT_EQ(text, QStringLiteral("已启动后台任务 %1\n状态：已退出（退出码 3）\n工作目录：%2\n最近输出：\nstarting\non port 5173").arg(id, folder()));
    // One call carries both the preview and the exit code, and it has happened by the time start
    // returns.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(preview, QStringLiteral("starting\non port 5173"));
    EXPECT_EQ(code, 3);
}

// The start wait polls every 100 ms, at least three times and at most a hundred,
// whatever wait the model asks for.
TEST_F(Background, StartWaitHasAFloorAndACap)
{
    struct Row {
        qint64 waitMs;
        int polls;
    };
    // The count is waitMs / 100 rounded down and then held between 3 and 100: 450 gives 4, 9999
    // gives 99, and 10001 stays at 100.
    for (const Row& row : {Row{-1, 3}, Row{0, 3}, Row{300, 3}, Row{301, 3}, Row{450, 4}, Row{2200, 22}, Row{9999, 99},
                           Row{10000, 100}, Row{10001, 100}, Row{3600000, 100}}) {
        {
            ManualClock clock;
            auto started = manager.start(QStringLiteral("sleep 300"), folder(), chat, row.waitMs, {});
            int polls = 0;
            // The limit of 200 ends the loop if the start never finishes, so the wrong count is
            // reported instead of a hang.
            while (!started.isReady() && polls <= 200) {
                clock.advance(100);
                ++polls;
            }
            EXPECT_EQ(polls, row.polls) << "wait_ms " << row.waitMs;
            ASSERT_TRUE(started.isReady());
            EXPECT_TRUE(async::runBlocking(std::move(started)).contains(QStringLiteral("状态：运行中"))) << "wait_ms " << row.waitMs;
        }
        // Each row leaves a running sleep behind; without this stop the ninth of the ten rows
        // would meet the limit of 8 tasks.
        async::runBlocking(manager.stopAll(std::nullopt));
    }
}

TEST_F(Background, RunningTaskStatusAndQuietOutput)
{
    // Starts at 99 so that an empty value afterwards proves the callback ran and reported no exit
    // code.
    std::optional<qint32> code = 99;
    const QString id = idOf(start(QStringLiteral("sleep 300"), 0, {}, [&](auto, std::optional<qint32> c) { code = c; }));
    EXPECT_EQ(code, std::nullopt);
    const auto pid = manager.processId(id);
    ASSERT_TRUE(pid);
    // Leading its own group is what lets a signal to -pid reach the shell together with its
    // children.
    EXPECT_EQ(::getpgid(*pid), *pid) << "the shell leads its own process group";
    EXPECT_EQ(manager.status(id), QStringLiteral("后台任务 %1\n状态：运行中（PID %2）\n工作目录：%3\n最近输出：\n（暂无输出）")
                                      .arg(id)
                                      .arg(*pid)
                                      .arg(folder()));
}

TEST_F(Background, ChildEnvironmentAndInvalidBytes)
{
    // The shell's printf turns \377 into the byte 0xFF, which is not valid UTF-8 and comes back as
    // U+FFFD. "GIT=00" is two variables side by side, each 0.
    const QString id = idOf(start(QStringLiteral("echo CI=$CI GIT=$GIT_TERMINAL_PROMPT$GIT_OPTIONAL_LOCKS COLOR=$FORCE_COLOR; printf 'a\\377b\\n'")));
    ASSERT_TRUE(waitFor([&] { return manager.runningCount() == 0; }));
    const QString status = manager.status(id);
    EXPECT_TRUE(status.endsWith(QStringLiteral("CI=true GIT=00 COLOR=0\na\uFFFDb"))) << qPrintable(status);
}

TEST_F(Background, StopEndsTheWholeChain)
{
    QTemporaryDir scratch;
    const QString pidFile = scratch.filePath(QStringLiteral("pid"));
    const QString marker = scratch.filePath(QStringLiteral("marker"));
    // exec keeps the process id, so the number in the file is that of the sleep itself. The marker
    // would appear only if the chain went on to its second command.
    const QString id = idOf(start(QStringLiteral("sh -c 'echo $$ > %1; exec sleep 300' && touch %2").arg(pidFile, marker)));
    // The redirection creates the file before echo fills it, so the test waits for a number and
    // not just for the file.
    ASSERT_TRUE(waitFor([&] { return readPid(pidFile) > 0; }));
    const pid_t first = readPid(pidFile);
    const QString text = stop(id);
    EXPECT_TRUE(text.startsWith(QStringLiteral("已停止后台任务 ") + id + QStringLiteral("\n状态：已退出（退出码 ")));
    EXPECT_TRUE(waitUntilGone(first)) << "the first command of the chain outlived the stop";
    EXPECT_FALSE(manager.contains(id));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(Background, StopAlsoEndsWhatAnExitedShellLeftBehind)
{
    QTemporaryDir scratch;
    const QString pidFile = scratch.filePath(QStringLiteral("pid"));
    // The sleep inherits the shell's output, so the task has to count as ended by the shell's
    // exit, not by the output being closed.
    const QString id = idOf(start(QStringLiteral("sleep 300 & echo $! > %1; exit 0").arg(pidFile)));
    ASSERT_TRUE(waitFor([&] { return manager.runningCount() == 0 && readPid(pidFile) > 0; }));
    const pid_t left = readPid(pidFile);
    EXPECT_TRUE(processAlive(left));
    // The code reported is the one the shell left with, whatever happens to the process it left
    // behind.
    EXPECT_TRUE(stop(id).contains(QStringLiteral("状态：已退出（退出码 0）")));
    EXPECT_TRUE(waitUntilGone(left));
}

TEST_F(Background, LimitCountsOnlyRunningTasks)
{
    QStringList ids;
    for (int i = 0; i < 8; ++i)
        ids.append(idOf(start(QStringLiteral("sleep 300"))));
    EXPECT_EQ(failure([&] { start(QStringLiteral("sleep 300")); }),
              QStringLiteral("当前后台运行的进程已达上限（8 个），请先用 manage_background_command 停止不再需要的服务。"));
    // The minus sign addresses the whole process group. SIGKILL is signal 9, which is the exit
    // code the listing shows below.
    const pid_t pid = *manager.processId(ids.first());
    ::kill(-pid, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return manager.runningCount() == 7; }));
    const QString ninth = idOf(start(QStringLiteral("sleep 300")));
    EXPECT_TRUE(manager.contains(ninth));
    // A task that ended by itself no longer counts towards the limit but stays listed until it is
    // stopped.
    EXPECT_TRUE(manager.list(chat).contains(ids.first() + QStringLiteral(" · 已退出 (退出码 9) · 目录：")));
}

TEST_F(Background, ListIsNewestFirstAndShowsTheFirstCommandLine)
{
    const QString older = idOf(start(QStringLiteral("sleep 300")));
    const QString longLine = QString(100, QLatin1Char('x'));
    // The blank lines in front are skipped, and ": " with 78 of the 100 x makes the 80 characters
    // that the listing keeps.
    const QString newer = idOf(start(QStringLiteral("\n\n: %1\nsleep 300").arg(longLine)));
    const QUuid other = QUuid::createUuid();
    EXPECT_EQ(manager.list(other), QStringLiteral("当前没有后台运行的任务。"));
    const QString listing = manager.list(chat);
    const auto newerPid = *manager.processId(newer);
    const auto olderPid = *manager.processId(older);
    EXPECT_EQ(listing, QStringLiteral("%1 · 运行中 (PID %2) · 目录：%3\n  命令：: %4\n%5 · 运行中 (PID %6) · 目录：%3\n  命令：sleep 300")
                           .arg(newer)
                           .arg(newerPid)
                           .arg(folder(), longLine.left(78), older)
                           .arg(olderPid));
    EXPECT_EQ(manager.list(std::nullopt), listing);
}

TEST_F(Background, UnknownIdsAndStoppingTwice)
{
    EXPECT_EQ(failure([&] { manager.status(QStringLiteral("bg-00000000")); }),
              QStringLiteral("未找到后台任务 bg-00000000。可用 action=list 查看当前后台任务。"));
    EXPECT_EQ(failure([&] { stop(QStringLiteral("bg-00000000")); }), QStringLiteral("未找到后台任务 bg-00000000。"));
    const QString id = idOf(start(QStringLiteral("exit 0"), 1000, QUuid::createUuid()));
    // Any conversation may stop it by id.
    EXPECT_TRUE(stop(id).startsWith(QStringLiteral("已停止后台任务 ") + id));
    // The first stop removed the task, so its id now fails just as one that was never given out.
    EXPECT_EQ(failure([&] { stop(id); }), QStringLiteral("未找到后台任务 ") + id + QStringLiteral("。"));
}

TEST_F(Background, CancelledStartLeavesTheTaskRunning)
{
    CancellationToken token;
    // Fires inside the wait of 10000 ms. Cancelling ends the waiting only; the process goes on and
    // is still counted.
    QTimer::singleShot(150, [token] { token.cancel(); });
    EXPECT_THROW(async::runBlocking(manager.start(QStringLiteral("sleep 300"), folder(), chat, 10000, {}, token)), Cancelled);
    EXPECT_EQ(manager.runningCount(), 1);
}

TEST_F(Background, StopAllOfOneConversation)
{
    const QUuid other = QUuid::createUuid();
    const QString mine = idOf(start(QStringLiteral("sleep 300")));
    const QString theirs = idOf(start(QStringLiteral("sleep 300"), 0, other));
    const pid_t pid = *manager.processId(mine);
    async::runBlocking(manager.stopAll(chat));
    EXPECT_FALSE(manager.contains(mine));
    EXPECT_TRUE(manager.contains(theirs));
    EXPECT_TRUE(waitUntilGone(pid));
}

// At the app's end no event loop is left: every command still gets its
// SIGTERM (and the time to act on it), not only the first one.
TEST_F(Background, StopAllNowGivesEveryCommandItsTermination)
{
    QTemporaryDir scratch;
    QStringList ids, farewells;
    for (int i = 0; i < 3; ++i) {
        const QString ready = scratch.filePath(QStringLiteral("ready%1").arg(i));
        const QString bye = scratch.filePath(QStringLiteral("bye%1").arg(i));
        farewells.append(bye);
        // The ready file is touched after the trap is set, so no SIGTERM can come too early. The
        // short sleeps matter because a shell runs its trap only between foreground commands. The
        // third task belongs to another conversation, which must not spare it.
        ids.append(idOf(start(QStringLiteral("trap 'echo bye > %1; exit 0' TERM; touch %2; while :; do sleep 0.02; done")
                                  .arg(bye, ready), 0, i == 2 ? QUuid::createUuid() : chat)));
        ASSERT_TRUE(waitFor([&] { return QFile::exists(ready); }));
    }
    QList<pid_t> pids;
    for (const QString& id : ids)
        pids.append(*manager.processId(id));

    // No event loop runs between this call and the checks, so the farewell files must exist when
    // it returns.
    manager.stopAllNow();
    for (const QString& bye : farewells)
        EXPECT_TRUE(QFile::exists(bye)) << bye.toStdString();
    for (const QString& id : ids)
        EXPECT_FALSE(manager.contains(id));
    for (pid_t pid : pids)
        EXPECT_TRUE(waitUntilGone(pid));
    EXPECT_EQ(manager.list(std::nullopt), QStringLiteral("当前没有后台运行的任务。"));
}

}  // namespace
