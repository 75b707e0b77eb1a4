/*
 * Runs real child processes through the project's process runner and checks what comes back:
 * output, status, truncation, terminal tail, environment and errors. Small Python and shell
 * scripts produce exact byte counts or leave processes behind, and the helpers block until the run
 * has ended. The time-out and cancellation tests have the script write a process id to a file,
 * then wait for that process to disappear, because the exception alone does not prove that
 * anything was killed. A time-out, a failed launch and a cancellation each have their own
 * exception type, while a non-zero exit is an ordinary result.
 */
#include "projects/ProcessProbe.h"
#include "projects/process/ProjectProcess.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/FileError.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kSh = QStringLiteral("/bin/sh");

// No environment (nullopt) differs from an empty one: an empty ChildEnvironment starts the child
// with no variables at all.
ProjectResult runSync(const QString& program, const QStringList& arguments, double timeout = 30, bool tail = false,
                      std::optional<ChildEnvironment> env = std::nullopt, CancellationToken token = CancellationToken::none())
{
    return async::runBlocking(ProjectProcess::run(program, arguments, QDir::tempPath(), timeout, tail, std::move(env), std::move(token)));
}

ProjectResult python(const QString& script, bool tail = false)
{
    return runSync(kPython, {QStringLiteral("-c"), script}, 30, tail);
}

struct OutputRow {
    const char* name;
    const char* script;
    bool truncated;
    bool validUtf8;
    // A replacement character counts as one unit, however many bytes it stands for.
    qsizetype keptChars;  // output length without the marker (UTF-16 units)
    bool endsWithReplacement;
    friend void PrintTo(const OutputRow& row, std::ostream* out) { *out << row.name; }
};

class OutputLimit : public testing::TestWithParam<OutputRow> {};

TEST_P(OutputLimit, KeepsTheFirst96000BytesAndMarksTheCut)
{
    const OutputRow& row = GetParam();
    const ProjectResult result = python(QString::fromLatin1(row.script));
    const QString marker = QStringLiteral("\n（其余输出已截断）");
    // The child has to end normally even when its output is cut. For the row of 5,000,000 bytes
    // the pipe must be read on past the limit, or the child would block while writing.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.truncated, row.truncated);
    EXPECT_EQ(result.isValidUTF8, row.validUtf8);
    EXPECT_EQ(result.output.endsWith(marker), row.truncated);
    const QString body = row.truncated ? result.output.chopped(marker.size()) : result.output;
    EXPECT_EQ(body.size(), row.keptChars);
    // Only rows with this flag look at the last character, since back() must not be called on the
    // empty body of the first row.
    if (row.endsWithReplacement) {
        EXPECT_EQ(body.back(), QChar(0xFFFD));
    }
}

// The limit is inclusive: 96000 bytes pass unmarked and 96001 are cut back to 96000 with the
// marker added. In the last row the byte 0xFF becomes one replacement character, giving three
// characters with ok, and the text counts as invalid without being truncated.
INSTANTIATE_TEST_SUITE_P(
    ProjectProcess, OutputLimit,
    testing::Values(
        OutputRow{"Nothing", "pass", false, true, 0, false},
        OutputRow{"Exactly96000", "import sys; sys.stdout.write('x'*96000)", false, true, 96000, false},
        OutputRow{"OneByteMore", "import sys; sys.stdout.write('x'*96001)", true, true, 96000, false},
        OutputRow{"FarBeyond", "import sys; sys.stdout.write('y'*5000000)", true, true, 96000, false},
        // 95,999 ASCII bytes, then a three-byte character cut after its first byte.
        OutputRow{"CharacterCutAtTheLimit", "import sys; sys.stdout.buffer.write(b'a'*95999 + '中'.encode()*2)", true, false, 96000, true},
        OutputRow{"InvalidBytes", "import sys; sys.stdout.buffer.write(b'ok\\xff')", false, false, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectProcess, InterleavesBothStreamsAndReportsTheStatus)
{
    const ProjectResult result = runSync(kSh, {QStringLiteral("-c"), QStringLiteral("echo a; echo b >&2; echo c; exit 3")});
    // The lines keep the order in which they were written, which two separately read pipes could
    // not promise.
    EXPECT_EQ(result.output, QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(result.status, 3);
    // The report puts the exit code on a line of its own before the output.
    EXPECT_EQ(result.report(), QStringLiteral("退出码 3\na\nb\nc\n"));
}

TEST(ProjectProcess, ApartRunKeepsStandardErrorOutOfTheOutput)
{
    const auto apart = [](const QString& script, double timeout = 30) {
        return async::runBlocking(
            ProjectProcess::runApart(kSh, {QStringLiteral("-c"), script}, QDir::tempPath(), timeout));
    };
    const ProjectResult result = apart(QStringLiteral("echo a; echo b >&2; echo c; exit 3"));
    EXPECT_EQ(result.output, QStringLiteral("a\nc\n"));
    EXPECT_EQ(result.errors, QStringLiteral("b\n"));
    EXPECT_EQ(result.status, 3);

    // Standard error is bounded on its own; standard output keeps its own limit.
    const ProjectResult chatty = apart(QStringLiteral("head -c 20000 /dev/zero | tr '\\0' e >&2; echo out"));
    EXPECT_EQ(chatty.output, QStringLiteral("out\n"));
    // This flag speaks for standard output alone; the cut in the errors shows only by the marker
    // at their end.
    EXPECT_FALSE(chatty.truncated);
    EXPECT_EQ(chatty.errors, QString(ProjectProcess::kMaxErrorBytes, QLatin1Char('e')) + QStringLiteral("\n（其余输出已截断）"));

    // A descendant holding only the error pipe still counts as running.
    try {
        // The shell exits at once, but sleep has inherited its standard error, and only its
        // standard output is redirected. The run waits for that pipe to close as well, so it ends
        // by time-out after half a second.
        apart(QStringLiteral("sleep 300 >/dev/null & exit 0"), 0.5);
        FAIL() << "no time-out";
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("命令执行超时。"));
    }
}

TEST(ProjectProcess, ChildReadsEndOfFileAndRunsInTheFolder)
{
    QTemporaryDir dir;
    // cat returns only at the end of its input, so a standard input left open would hold the run
    // until the 30 second time-out. The canonical path is used on both sides because the temporary
    // folder may be reached through a link, as on macOS.
    const ProjectResult result = async::runBlocking(ProjectProcess::run(
        kSh, {QStringLiteral("-c"), QStringLiteral("cat; pwd")}, QDir(dir.path()).canonicalPath(), 30, false));
    EXPECT_EQ(result.output.trimmed(), QDir(dir.path()).canonicalPath());
}

TEST(ProjectProcess, SignalNumberIsTheStatusOfAKilledChild)
{
    // $$ is the shell's own process id, so the child itself dies by the signal. The status is the
    // bare 9, not the 137 (128 + 9) a shell would report.
    const ProjectResult result = runSync(kSh, {QStringLiteral("-c"), QStringLiteral("kill -9 $$")});
    EXPECT_EQ(result.status, 9);
}

struct TailRow {
    const char* name;
    bool capture;
    const char* script;
    // Without a value the result must have no tail at all, which is not the same as an empty one.
    std::optional<QString> tail;
    friend void PrintTo(const TailRow& row, std::ostream* out) { *out << row.name; }
};

class TerminalTail : public testing::TestWithParam<TailRow> {};

TEST_P(TerminalTail, IsTheCleanedEndOfTheOutput)
{
    const TailRow& row = GetParam();
    const ProjectResult result = python(QString::fromLatin1(row.script), row.capture);
    EXPECT_EQ(result.terminalTail, row.tail);
}

// The line break at the end of the output is not part of the tail, and when nothing but line
// breaks was printed there is no tail.
INSTANTIATE_TEST_SUITE_P(
    ProjectProcess, TerminalTail,
    testing::Values(TailRow{"NotAskedFor", false, "print('a'); print('b')", std::nullopt},
                    TailRow{"TwoLines", true, "print('a'); print('b')", QStringLiteral("a\nb")},
                    TailRow{"OnlyLineBreaks", true, "print(); print(); print()", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectProcess, TailShowsTheLastLinesWhileOutputHoldsTheBeginning)
{
    const ProjectResult result = python(QStringLiteral("for i in range(40000): print('line', i)"), true);
    ASSERT_TRUE(result.truncated);
    EXPECT_TRUE(result.output.startsWith(QStringLiteral("line 0\nline 1\n")));
    ASSERT_TRUE(result.terminalTail);
    EXPECT_TRUE(result.terminalTail->endsWith(QStringLiteral("line 39998\nline 39999")));
}

TEST(ProjectProcess, GivenEnvironmentIsTheWholeEnvironment)
{
    // env prints the variables it was started with, so anything mixed in from the test's own
    // environment would show up here.
    const ProjectResult empty = runSync(QStringLiteral("/usr/bin/env"), {}, 30, false, ChildEnvironment{});
    EXPECT_EQ(empty.output, QString());
    const ProjectResult one = runSync(QStringLiteral("/usr/bin/env"), {}, 30, false, ChildEnvironment{{QStringLiteral("A"), QStringLiteral("1")}});
    EXPECT_EQ(one.output, QStringLiteral("A=1\n"));
}

TEST(ProjectProcess, BuiltEnvironment)
{
    const ChildEnvironment inherited{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                                     {QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("1")},
                                     {QStringLiteral("KEEP"), QStringLiteral("x")}};
    const ChildEnvironment env = ProjectProcess::environment(QStringLiteral("/usr/bin/git"), inherited, QStringLiteral("/home/a"));
    // Folders for tools go before and after the inherited ones, and /usr/bin and /bin appear once
    // each.
    EXPECT_EQ(env.value(QStringLiteral("PATH")),
              QStringLiteral("/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/home/a/.local/node/bin:/home/a/.volta/bin:/home/a/.local/bin"));
    // The inherited value was 1, so the fixed settings win over inherited ones, while unrelated
    // variables such as KEEP pass through.
    EXPECT_EQ(env.value(QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
    EXPECT_EQ(env.value(QStringLiteral("GIT_OPTIONAL_LOCKS")), QStringLiteral("0"));
    EXPECT_EQ(env.value(QStringLiteral("LC_ALL")), QStringLiteral("C"));
    EXPECT_EQ(env.value(QStringLiteral("KEEP")), QStringLiteral("x"));
    EXPECT_FALSE(env.contains(QStringLiteral("CI")));
    EXPECT_FALSE(env.contains(QStringLiteral("FORCE_COLOR")));

    // The same program name under another path gets no LC_ALL, so the full path decides. With
    // nothing inherited, PATH still contains the system folders and comes out the same as above.
    const ChildEnvironment other = ProjectProcess::environment(QStringLiteral("/usr/local/bin/git"), {}, QStringLiteral("/home/a"));
    EXPECT_FALSE(other.contains(QStringLiteral("LC_ALL")));
    EXPECT_EQ(other.value(QStringLiteral("PATH")).split(QLatin1Char(':')).at(2), QStringLiteral("/usr/bin"));
    EXPECT_EQ(other.value(QStringLiteral("PATH")),
              QStringLiteral("/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/home/a/.local/node/bin:/home/a/.volta/bin:/home/a/.local/bin"));
}

TEST(ProjectProcess, LaunchFailureIsThrown)
{
    // A program that cannot be started throws instead of returning a result with a special status.
    EXPECT_THROW(runSync(QStringLiteral("/nonexistent/program"), {}), FileError);
}

// The leader exits at once; a grandchild in its group keeps the pipe open.
// The time-out must kill it too, not leave it running.
TEST(ProjectProcess, TimeOutKillsTheGroupAlsoAfterTheLeaderExited)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    try {
        // $! is the process id of the sleep in the background, which holds the output pipe open
        // after the shell has gone.
        runSync(kSh, {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $! > '%1'; exit 0").arg(pidFile)}, 0.5);
        FAIL() << "no time-out";
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("命令执行超时。"));
    }
    const pid_t grandchild = readPid(pidFile);
    // Without a real process id the wait below would prove nothing.
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(waitUntilGone(grandchild));
}

TEST(ProjectProcess, TimeOutKillsTheRunningLeaderAndItsGroup)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // Here wait keeps the shell alive until the time-out, so leader and grandchild are both
    // running when it strikes.
    EXPECT_THROW(runSync(kSh, {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $! > '%1'; wait").arg(pidFile)}, 0.5),
                 WorkspaceError);
    const pid_t grandchild = readPid(pidFile);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(waitUntilGone(grandchild));
}

TEST(ProjectProcess, CancellationKillsTheGroupAndWinsOverTheTimeOut)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    CancellationToken token;
    // The lambda and the run each hold a copy of the token, and cancelling one must reach the
    // other. The timer needs a turning event loop, so the blocking call has to keep it going.
    QTimer::singleShot(300, [token] { token.cancel(); });
    // $$ records the leader itself this time. Cancelling after 0.3 seconds comes long before the
    // 60 second time-out and must surface as Cancelled.
    EXPECT_THROW(runSync(kSh, {QStringLiteral("-c"), QStringLiteral("echo $$ > '%1'; sleep 300").arg(pidFile)}, 60, false, std::nullopt, token),
                 Cancelled);
    const pid_t leader = readPid(pidFile);
    ASSERT_GT(leader, 0);
    EXPECT_TRUE(waitUntilGone(leader));
}

TEST(ProjectProcess, AlreadyCancelledStartsNothing)
{
    CancellationToken token;
    token.cancel();
    // Trying to launch this program would throw FileError, so Cancelled shows that the token is
    // checked first.
    EXPECT_THROW(runSync(QStringLiteral("/nonexistent/program"), {}, 30, false, std::nullopt, token), Cancelled);
}

}  // namespace
