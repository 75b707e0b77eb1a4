/*
 * Builds ChatOperation values by hand and checks what StudioVerification and StudioRunChecks
 * derive from them: test counts, summary, icon and tone, the newest-first history, and whether a
 * result is out of date. No command is run; exit codes, outputs and start times are literals. The
 * helpers combine: command makes a shell operation, write a file change, and at stamps a start
 * time on either. Operations without a start time are deliberate too, since the order and
 * outdating rules treat them differently.
 */
#include "studio/StudioVerification.h"

#include "store/Run.h"

#include <gtest/gtest.h>

namespace {

using State = ChatOperation::State;

// A shell operation with a fresh id, so two calls with the same detail still differ. Without an
// exit code, output or state it looks like a command that is still running.
ChatOperation command(const QString& detail, std::optional<qint32> exitCode, std::optional<QString> output = {},
                      std::optional<State> state = {})
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = QStringLiteral("执行命令");
    op.icon = QStringLiteral("terminal");
    op.detail = detail;
    op.isShell = true;
    op.exitCode = exitCode;
    op.outputPreview = std::move(output);
    // A given state wins, which lets a test have interrupted or failed without an exit code.
    // Otherwise the code decides: 0 gives applied, 2 gives failed, and no code leaves the state
    // empty.
    op.state = state ? state : (exitCode ? std::optional<State>(*exitCode == 0 ? State::applied : State::failed)
                                         : std::nullopt);
    return op;
}

// Works on a copy but keeps the id, so the stamped operation is still the same one wherever ids
// are compared.
ChatOperation at(ChatOperation op, double seconds)
{
    op.started = Timestamp{seconds};
    return op;
}

// A file change as needsRetest looks for it: it counts only when its state is applied and it
// carries a code preview. Passing preview as false removes the second condition.
ChatOperation write(State state, bool preview = true)
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = QStringLiteral("写入文件");
    op.icon = QStringLiteral("doc");
    op.detail = QStringLiteral("write_text_file  a.txt");
    op.state = state;
    if (preview) {
        OperationCodePreview code;
        code.fileName = QStringLiteral("a.txt");
        op.codePreview = code;
    }
    return op;
}

// One runner output and the counts expected from it. An empty passed means that no count could be
// told, which is different from 0, where the runner said that there were no tests.
struct CountRow {
    const char* name;
    const char* output;
    std::optional<qint64> passed;
    qint64 skipped;
};

// gtest finds this by argument lookup and prints the row's name in messages; without it a
// parameter shows as raw bytes.
void PrintTo(const CountRow& row, std::ostream* os)
{
    *os << row.name;
}

class Counts : public testing::TestWithParam<CountRow> {};

// Each row goes through the same command with exit code 0, even where the text reports failures,
// so the output alone makes the difference between rows.
TEST_P(Counts, ReadsRunnerSummaries)
{
    const CountRow& row = GetParam();
    const StudioVerification record(command(QStringLiteral("make check"), 0, QString::fromUtf8(row.output)));
    EXPECT_EQ(record.testCount, row.passed);
    EXPECT_EQ(record.skipped, row.skipped);
}

// Skipped tests are subtracted where the runner's total includes them: 12 executed with 2 skipped
// gives 10, and a second summary of 5 makes 15. The cargo row adds 3 and 2 but leaves out the 1
// passed on the FAILED line. Jest takes 7 from its first counter and ignores the 3 snapshots. The
// verbose Go row needs carriage returns and U+2028 to be accepted as line ends to reach 3. A
// number beyond the qint64 range yields no count.
const CountRow kCounts[] = {
    {"xctest_minus_skipped", "Executed 12 tests, with 2 tests skipped and 0 failures (0.1) seconds", 10, 2},
    {"xctest_failure_not_counted", "Executed 12 tests, with 1 failure (0 unexpected)", std::nullopt, 0},
    {"xctest_and_run_summary", "Executed 12 tests, with 2 tests skipped and 0 failures\nTest run with 5 tests in 1 suite passed",
     15, 2},
    {"unittest_ok_skipped", "....\n----\nRan 5 tests in 0.01s\n\nOK (skipped=1)", 4, 1},
    {"unittest_failed_line", "Ran 5 tests in 0.01s\n\nFAILED (failures=1)", std::nullopt, 0},
    {"cargo_sums_passed", "test result: ok. 3 passed; 0 failed\ntest result: FAILED. 1 passed; 1 failed\n"
                          "test result: ok. 2 passed; 0 failed",
     5, 0},
    {"jest_first_counter_wins", "Tests:       1 failed, 7 passed, 8 total\nSnapshots:   3 passed, 3 total", 7, 0},
    {"tap_summary", "# tests 4\n# pass 4\n# fail 0", 4, 0},
    {"pytest_summary", "===== 6 passed, 1 skipped in 0.2s =====", 6, 1},
    {"mocha_passing", "  9 passing (20ms)", 9, 0},
    {"go_verbose", "=== RUN A\n--- PASS: A (0.00s)\r\n--- PASS: B (0.00s)\u2028--- PASS: C (0.00s)\nok x", 3, 0},
    {"go_no_test_files", "?   \texample.com/x\t[no test files]", 0, 0},
    {"pytest_no_tests", "no tests ran in 0.01s", 0, 0},
    {"number_too_large", "99999999999999999999 passed", std::nullopt, 0},
    {"unknown_output", "done", std::nullopt, 0},
};

// The row's name becomes the end of the test's name, so it must be unique and made of letters,
// digits and underscores, or gtest rejects it.
INSTANTIATE_TEST_SUITE_P(StudioVerification, Counts, testing::ValuesIn(kCounts),
                         [](const testing::TestParamInfo<CountRow>& info) { return std::string(info.param.name); });

// Walks the outcomes an operation can have and checks summary, icon and tone together, then that
// outdated overrides them.
TEST(StudioVerification, SummaryIconAndColour)
{
    struct Row {
        const char* name;
        ChatOperation op;
        QString summary;
        QString icon;
        StudioVerification::Tone tone;
    };
    using Tone = StudioVerification::Tone;
    // The output would read as 3 tests for an ordinary command; the check after the loop relies on
    // that to show that the automatic check ignores it.
    ChatOperation page = command(QStringLiteral("auto_verify"), 0, QStringLiteral("Ran 3 tests\nOK"));
    page.title = QStringLiteral("自动验证页面与脚本");
    page.isShell.reset();
    // Differs from page by title alone, and that is what selects the other success text.
    ChatOperation files = page;
    files.title = QStringLiteral("自动验证交付文件");
    // Neither exit code nor state: still running.
    ChatOperation autoRunning = page;
    autoRunning.exitCode.reset();
    autoRunning.state.reset();
    // Ended, but with no exit code to prove success, so the expected tone is secondary rather than
    // passed.
    ChatOperation autoNoCode = autoRunning;
    autoNoCode.state = State::applied;
    ChatOperation manual = command(QStringLiteral("python3 -m x"), std::nullopt);
    manual.title = QStringLiteral("运行测试");
    // Some rows differ in one input to pin down which rule goes first. The text "no tests ran" is
    // neutral with exit code 0 but a failure with exit code 5, so the code outranks the count. The
    // auto_failed row keeps the ordinary command title, so its detail alone marks it as the
    // automatic check. In the last row 12 executed less 2 skipped gives 10 passed.
    const Row rows[] = {
        {"auto_page_passes", page, QStringLiteral("页面与脚本已验证"), QStringLiteral("checkmark.circle.fill"),
         Tone::passed},
        {"auto_files_pass", files, QStringLiteral("文件校验已通过"), QStringLiteral("checkmark.circle.fill"),
         Tone::passed},
        {"auto_running", autoRunning, QStringLiteral("正在自动验证…"), QStringLiteral("clock"), Tone::secondary},
        {"auto_no_code", autoNoCode, QStringLiteral("未取得退出码"), QStringLiteral("minus.circle"), Tone::secondary},
        {"auto_failed", command(QStringLiteral("auto_verify"), 1), QStringLiteral("自动验证未通过"),
         QStringLiteral("xmark.circle.fill"), Tone::failed},
        {"manual_running", manual, QStringLiteral("正在运行测试…"), QStringLiteral("clock"), Tone::secondary},
        {"command_running", command(QStringLiteral("ls"), std::nullopt), QStringLiteral("正在执行命令…"),
         QStringLiteral("clock"), Tone::secondary},
        {"interrupted", command(QStringLiteral("ls"), std::nullopt, {}, State::interrupted),
         QStringLiteral("执行已停止"), QStringLiteral("minus.circle"), Tone::secondary},
        {"no_tests_found", command(QStringLiteral("go test ./..."), 0, QStringLiteral("[no test files]")),
         QStringLiteral("未发现测试"), QStringLiteral("minus.circle"), Tone::secondary},
        {"all_skipped", command(QStringLiteral("pytest"), 0, QStringLiteral("no tests ran, 2 skipped")),
         QStringLiteral("已跳过 2 项测试"), QStringLiteral("minus.circle"), Tone::secondary},
        {"no_tests_but_failed", command(QStringLiteral("pytest"), 5, QStringLiteral("no tests ran")),
         QStringLiteral("测试未通过"), QStringLiteral("xmark.circle.fill"), Tone::failed},
        {"command_failed", command(QStringLiteral("make"), 2), QStringLiteral("命令未通过"),
         QStringLiteral("xmark.circle.fill"), Tone::failed},
        {"failed_state_no_code", command(QStringLiteral("make"), std::nullopt, {}, State::failed),
         QStringLiteral("命令未通过"), QStringLiteral("xmark.circle.fill"), Tone::failed},
        {"test_count_unknown", command(QStringLiteral("npm test"), 0, QStringLiteral("ok")),
         QStringLiteral("测试命令成功 · 数量未知"), QStringLiteral("checkmark.circle.fill"), Tone::passed},
        {"command_succeeded", command(QStringLiteral("make"), 0), QStringLiteral("命令执行成功"),
         QStringLiteral("checkmark.circle.fill"), Tone::passed},
        {"tests_passed_skipped",
         command(QStringLiteral("swift test"), 0,
                 QStringLiteral("Executed 12 tests, with 2 tests skipped and 0 failures")),
         QStringLiteral("10 项测试通过 · 跳过 2 项"), QStringLiteral("checkmark.circle.fill"), Tone::passed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const StudioVerification record(row.op);
        EXPECT_EQ(record.summary(), row.summary);
        EXPECT_EQ(record.icon(), row.icon);
        EXPECT_EQ(record.color(), row.tone);
    }
    // The automatic check never reads counts from its output.
    EXPECT_FALSE(StudioVerification(page).testCount.has_value());
    // Exit code 1 would give the failed tone and icon; the flag must hide both, because the result
    // no longer describes the current files.
    StudioVerification outdated(command(QStringLiteral("make"), 1));
    outdated.outdated = true;
    EXPECT_EQ(outdated.summary(), QStringLiteral("待重新验证"));
    EXPECT_EQ(outdated.icon(), QStringLiteral("arrow.clockwise"));
    EXPECT_EQ(outdated.color(), Tone::secondary);
}

// A command counts as a test by a known word in its detail, and that word must stand alone.
TEST(StudioVerification, TestCommandIsAWholeWord)
{
    for (const char* line : {"pytest -q", "python -m unittest", "npm test", "npx jest", "vitest run", "mocha"})
        EXPECT_TRUE(StudioVerification(command(QString::fromUtf8(line), 0)).isTest) << line;
    // Here the word is only part of a longer one: testing, latest, and a tool name with a suffix.
    for (const char* line : {"npm run testing", "git log latest", "test_project_x"})
        EXPECT_FALSE(StudioVerification(command(QString::fromUtf8(line), 0)).isTest) << line;
    // The exact tool name is accepted, although test_project_x above is not.
    ChatOperation tool = command(QStringLiteral("test_project"), 0);
    EXPECT_TRUE(StudioVerification(tool).isTest);
}

// Start times are 2 for a, 1 for b, none for c and 2 for d, which must come out as d, a, b, c. Of
// two equal times the one later in the input comes first, and an operation without a time goes
// last.
TEST(StudioVerification, HistoryIsNewestFirstAndStable)
{
    const ChatOperation a = at(command(QStringLiteral("a"), 0), 2);
    const ChatOperation b = at(command(QStringLiteral("b"), 0), 1);
    const ChatOperation c = command(QStringLiteral("c"), 0);
    const ChatOperation d = at(command(QStringLiteral("d"), 0), 2);
    const QList<StudioVerification> list = StudioVerification::history({a, b, c, d});
    // Stops the test here on a wrong size, since the lines below index up to 3.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].id(), d.id);
    EXPECT_EQ(list[1].id(), a.id);
    EXPECT_EQ(list[2].id(), b.id);
    EXPECT_EQ(list[3].id(), c.id);
}

// Starts from an operation without shell flag, exit code or output, so that only the detail can
// make it a command.
TEST(StudioVerification, IsCommand)
{
    ChatOperation read;
    read.detail = QStringLiteral("read_text_file  a.txt");
    EXPECT_FALSE(StudioVerification::isCommand(read));
    for (const char* tool : {"run_command", "run_saved_project_command", "build_project", "test_project", "auto_verify"}) {
        read.detail = QString::fromUtf8(tool);
        EXPECT_TRUE(StudioVerification::isCommand(read)) << tool;
    }
    read.detail = QStringLiteral("x");
    // The detail is no known tool now. Having an output is enough, even a null one: presence
    // counts, not content.
    read.outputPreview = QString();
    EXPECT_TRUE(StudioVerification::isCommand(read));
}

// Two ways to find a later change: by position when the check is itself in the list, by start time
// when it is not. The last argument is a further moment that outdates any check started before it.
TEST(StudioVerification, NeedsRetest)
{
    const ChatOperation check = at(command(QStringLiteral("make"), 0), 10);
    // Later writes that did not take effect, or carry no preview, keep it current.
    EXPECT_FALSE(StudioVerification::needsRetest(check, {check, write(State::failed), write(State::draft),
                                                         write(State::applied, false)},
                                                 std::nullopt));
    // The writes have no start time, so position decides: the one after the check outdates it,
    // while the one before it, alone in the next line, does not.
    EXPECT_TRUE(StudioVerification::needsRetest(check, {write(State::applied), check, write(State::applied)}, std::nullopt));
    EXPECT_FALSE(StudioVerification::needsRetest(check, {write(State::applied), check}, std::nullopt));
    // The check started at 10, so 11 is later and outdates it, while an equal 10 does not.
    EXPECT_TRUE(StudioVerification::needsRetest(check, {check}, Timestamp{11}));
    EXPECT_FALSE(StudioVerification::needsRetest(check, {check}, Timestamp{10}));
    // Not among the changes: start times decide, equal ones never outdate.
    EXPECT_TRUE(StudioVerification::needsRetest(check, {at(write(State::applied), 11)}, std::nullopt));
    EXPECT_FALSE(StudioVerification::needsRetest(check, {at(write(State::applied), 10)}, std::nullopt));
    // A check without a start time cannot be placed before the write, so it stays current.
    EXPECT_FALSE(StudioVerification::needsRetest(command(QStringLiteral("x"), 0), {at(write(State::applied), 11)},
                                                 std::nullopt));
}

// Takes one run through successive changes to checks, so each step depends on the values left by
// the one before.
TEST(StudioRunChecks, LatestOfARun)
{
    ::Run run;
    const ChatOperation finished = at(command(QStringLiteral("make"), 0), 5);
    // Newer than finished, but without exit code or state. latest must pass over it, as there is
    // no result to show yet.
    const ChatOperation running = at(command(QStringLiteral("sleep 9"), std::nullopt), 6);
    run.operations = QList<ChatOperation>{finished, running};
    StudioRunChecks checks;
    // Ends the test on an empty result before the lines below dereference it.
    ASSERT_TRUE(checks.latest(run));
    EXPECT_EQ(checks.latest(run)->id(), finished.id);
    EXPECT_FALSE(checks.latest(run)->outdated);

    ChatOperation manual = at(command(QStringLiteral("python3 -m unittest"), 0), 5);
    manual.title = QStringLiteral("运行测试");
    checks.manual = manual;
    EXPECT_EQ(checks.latest(run)->id(), manual.id);  // equal start: the manual run wins
    // Now older than the run's command at 5, so the run's own wins. Only the copy in checks
    // changes; the id stays equal to that of manual, which the comparison below uses.
    checks.manual->started = Timestamp{4};
    EXPECT_EQ(checks.latest(run)->id(), finished.id);

    ::Run empty;
    EXPECT_EQ(checks.latest(empty)->id(), manual.id);
    // 4.5 is after the manual check's start at 4, so its result is from before the rollback.
    checks.rollback = Timestamp{4.5};
    EXPECT_TRUE(checks.latest(empty)->outdated);
    EXPECT_FALSE(StudioRunChecks().latest(empty).has_value());

    // A write applied after the chosen command makes it outdated.
    run.operations->append(write(State::applied));
    // A fresh StudioRunChecks has no manual check or rollback, so only the appended write can
    // cause this. It has no start time and counts by its place after the finished command.
    EXPECT_TRUE(StudioRunChecks().latest(run)->outdated);
}

}  // namespace
