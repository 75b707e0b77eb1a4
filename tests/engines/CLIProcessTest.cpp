/*
 * Runs real shell scripts through the process runner and checks what comes back: status, captured
 * text, lines given to a handler, or the failure message. shell() builds a run with common
 * settings, tests adjust its fields, and go() or failureOf() blocks until it ends. A handler's
 * answer steers an interactive run: it can supply text to write, declare the exchange done, or
 * report a denial. With a CLIChild attached, the process outlives a run and serves the next one,
 * until stop().
 */
#include "EngineHome.h"

#include "engines/CLIProcess.h"

#include <QDir>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

class ProcessRun : public EngineHome {
protected:
    CLIProcess::Run shell(const QString& script)
    {
        CLIProcess::Run run;
        run.executable = "/bin/sh";
        run.arguments = {"-c", script};
        run.home = home();
        run.timeout = 30;
        return run;
    }
    // Takes the run by value, so a test can start the same settings several times. A failure comes
    // out as an exception here; failureOf() is for tests that expect one.
    CLIProcess::Result go(CLIProcess::Run run) { return async::runBlocking(CLIProcess::run(locations, std::move(run), CancellationToken::none())); }
};

}  // namespace

TEST_F(ProcessRun, StatusesAndCaptures)
{
    struct Row {
        const char* name;
        // Some expectations need a closer look. A signal counts as 128 plus its number, so kill -9
        // gives 137. "1.2.3-beta build 4.5" gives the first version without its suffix. In
        // version_too_late, 130 zeros and a blank come before 1.2, too far into the output to be
        // found.
        const char* script;
        int status;
        std::optional<QString> version;
        std::optional<QString> prefix;
    } rows[] = {
        {"exit_3", "exit 3", 3, std::nullopt, std::nullopt},
        {"killed", "kill -9 $$", 137, std::nullopt, std::nullopt},
        {"version_with_suffix", "echo 'tool 1.2.3-beta build 4.5'", 0, "1.2.3", std::nullopt},
        {"short_version", "printf 2.10", 0, "2.10", std::nullopt},
        {"version_too_late", "printf '%0130d 1.2' 0", 0, std::nullopt, std::nullopt},
        {"prefix", "echo /home/u/.npm-global", 0, std::nullopt, "/home/u/.npm-global"},
        {"warning_first", "echo 'npm warn x'; echo /usr/local", 0, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        CLIProcess::Run run = shell(row.script);
        // Both captures are on for all rows, so a version row also proves that no prefix is made
        // up, and the other way round.
        run.captureVersion = true;
        run.capturePrefix = true;
        const CLIProcess::Result result = go(run);
        EXPECT_EQ(result.status, row.status) << row.name;
        EXPECT_EQ(result.version, row.version) << row.name;
        EXPECT_EQ(result.prefix, row.prefix) << row.name;
    }
}

TEST_F(ProcessRun, OutputCapDependsOnInput)
{
    // One byte over 64 KiB fails and exactly 65536 bytes pass, but only while the run has no
    // input; the same 65537 bytes are accepted once input is given.
    CLIProcess::Run probe = shell("head -c 65537 /dev/zero");
    EXPECT_EQ(failureOf(CLIProcess::run(locations, probe, CancellationToken::none())), "引擎返回内容过大。");
    CLIProcess::Run exact = shell("head -c 65536 /dev/zero");
    EXPECT_EQ(go(exact).status, 0);
    CLIProcess::Run withInput = shell("cat >/dev/null; head -c 65537 /dev/zero");
    withInput.input = QByteArray("x");
    EXPECT_EQ(go(withInput).status, 0);
    // Without input the program sees the end of its input at once.
    EXPECT_EQ(go(shell("cat; exit 4")).status, 4);
}

TEST_F(ProcessRun, LinesReachTheHandlerWhole)
{
    QStringList lines;
    // The pause splits "two" across two writes, which must be joined again. The empty line is
    // skipped, the carriage return is kept, and "last" is delivered at the end of output though no
    // newline follows it.
    CLIProcess::Run run = shell("printf 'one\\n\\ntw'; sleep 0.2; printf 'o\\r\\nlast'");
    run.input = QByteArray();
    run.line = [&](QString line) -> QCoro::Task<CLIExchange> {
        lines << line;
        // The answer to a last line after the end is never written (standard input is closed).
        co_return CLIExchange{line == "last" ? "ignored" : "", false, false};
    };
    EXPECT_EQ(go(run).status, 0);
    EXPECT_EQ(lines, (QStringList{"one", "two\r", "last"}));
}

TEST_F(ProcessRun, DoneAnswerKeepsTheRestForTheNextRunOnAServer)
{
    auto server = std::make_shared<CLIChild>();
    QStringList lines;
    CLIProcess::Run run = shell("printf 'a\\nb\\nc\\n'; cat >/dev/null");
    run.input = QByteArray("x");
    run.interactive = true;
    run.server = server;
    run.line = [&](QString line) -> QCoro::Task<CLIExchange> {
        lines << line;
        // The second field marks the exchange as done, which ends the run after one line although
        // more output is waiting.
        co_return CLIExchange{{}, true, false};
    };
    EXPECT_EQ(go(run).status, 0);
    EXPECT_EQ(lines, QStringList{"a"});
    ASSERT_TRUE(server->isRunning());
    EXPECT_EQ(go(run).status, 0);
    EXPECT_EQ(go(run).status, 0);
    // A restarted script would have printed "a" again. Getting b and c shows that the same child
    // is reused and that lines already read are kept between runs.
    EXPECT_EQ(lines, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(server->workingDirectory()->contains("/TamselServer-"));
    // In Qt's permission flags 0x0070 stands for the group and 0x0007 for others, so the folder
    // must be closed to both.
    EXPECT_EQ(QFileInfo(*server->workingDirectory()).permissions() & 0x0077, 0);
    const QString folder = *server->workingDirectory();
    server->stop();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Stopping again after the child is gone must do nothing.
    server->stop();
}

TEST_F(ProcessRun, ServerOutputEndIsAnInterruptedStream)
{
    auto server = std::make_shared<CLIChild>();
    // The script ends with status 0, but on a server that is still a failure, since no handler
    // answer declared the exchange done.
    CLIProcess::Run run = shell("read x; exit 0");
    run.input = QByteArray("x\n");
    run.interactive = true;
    run.server = server;
    run.line = [](QString) -> QCoro::Task<CLIExchange> { co_return CLIExchange{}; };
    EXPECT_EQ(failureOf(CLIProcess::run(locations, run, CancellationToken::none())), "模型回复在传输中断开。");
    server->stop();
}

TEST_F(ProcessRun, DenialAndUnreadInput)
{
    // A denial with nothing to write ends the run at once instead of waiting for the deadline.
    CLIProcess::Run run = shell("echo request; sleep 60");
    run.input = QByteArray();
    run.interactive = true;
    // Shorter than the script's 60 seconds, so a run that ignored the denial would end at the
    // deadline with a different failure.
    run.timeout = 20;
    run.line = [](QString) -> QCoro::Task<CLIExchange> { co_return CLIExchange{{}, false, true}; };
    EXPECT_EQ(failureOf(CLIProcess::run(locations, run, CancellationToken::none())), "引擎请求了原生工具权限，已拒绝并停止。");

    CLIProcess::Run refusal = shell("echo request; read answer; echo \"$answer\" > \"$HOME/answer\"; sleep 60");
    refusal.input = QByteArray();
    refusal.interactive = true;
    refusal.line = [](QString) -> QCoro::Task<CLIExchange> { co_return CLIExchange{"no\n", false, true}; };
    EXPECT_EQ(failureOf(CLIProcess::run(locations, refusal, CancellationToken::none())), "引擎请求了原生工具权限，已拒绝并停止。");

    // The script closes its standard input at once. One mebibyte is more than a pipe normally
    // holds on Linux, so the write can't finish unnoticed, and the run fails although the script
    // itself exits normally.
    CLIProcess::Run deaf = shell("exec 0<&-; sleep 0.3");
    deaf.input = QByteArray(1 << 20, 'x');
    EXPECT_EQ(failureOf(CLIProcess::run(locations, deaf, CancellationToken::none())), "引擎未能接收完整请求。");
}

TEST_F(ProcessRun, DescriptorsAndEnvironment)
{
    // Prints three lines: the number of open descriptors, the names of the environment variables
    // joined by blanks, and the working folder. The line sent to standard error must not reach the
    // handler, as the count of three checks below.
    CLIProcess::Run run = shell("ls /proc/self/fd | wc -l; echo err >&2; env | sort | cut -d= -f1 | tr '\\n' ' '; echo; pwd");
    run.input = QByteArray();
    run.directory = tmp();
    run.proxy.environment = {{"HTTP_PROXY", "http://p:1"}, {"http_proxy", "http://p:1"}};
    QStringList lines;
    run.line = [&](QString line) -> QCoro::Task<CLIExchange> {
        lines << line;
        co_return CLIExchange{};
    };
    int leak[2];
    ASSERT_EQ(::pipe(leak), 0);  // inheritable descriptors of the app stay out of the child
    go(run);
    ::close(leak[0]);
    ::close(leak[1]);
    ASSERT_EQ(lines.size(), 3);
    // 0, 1, 2 and the one ls opens for the listing.
    EXPECT_EQ(lines[0].trimmed(), "4");
    EXPECT_EQ(lines[1].trimmed(), "HOME HTTP_PROXY LANG NO_COLOR PATH PWD TMPDIR http_proxy");
    // Compares with the resolved path, because the temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(lines[2], QDir(tmp()).canonicalPath());
}
