/*
 * Checks how a list of chat operations is turned into milestone phases: source files explored,
 * files changed, and the state of verification. Small builders make read, edit and command
 * operations, a table sets them in order next to the expected phases, and a parameterised test
 * compares titles and states. The order of operations matters, since an edit after a build makes
 * that build stale. A manual verification can be passed beside the recorded operations.
 */
#include "studio/StudioMilestonePhases.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using State = StudioMilestonePhase::State;
using OpState = ChatOperation::State;

ChatOperation read(const QString& path, std::optional<OpState> state = OpState::applied)
{
    ChatOperation op = ChatOperation::tool(QStringLiteral("read_text_file"), QJsonObject{{QStringLiteral("path"), path}});
    op.detail = QStringLiteral("read_text_file  ") + path;
    // Cleared so that the path has to be found through the operation's other fields; the last test
    // covers the case where the list is set.
    op.sourceReadPaths.reset();
    op.state = state;
    return op;
}

ChatOperation edit(const QString& path, OpState state = OpState::applied)
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = QStringLiteral("编辑文件");
    op.icon = QStringLiteral("pencil");
    op.detail = QStringLiteral("edit_file");
    // The preview is what ties the edit to its file, as detail holds just the tool name.
    op.codePreview = OperationCodePreview::makeEdit(path, path, QStringLiteral("a\n"), QStringLiteral("b\n"));
    op.state = state;
    return op;
}

// Without an exit code the state stays as ChatOperation::shell left it; otherwise 0 means applied
// and any other code failed. The builds keep the default title, so they can be told from plain
// commands only by their text.
ChatOperation command(const QString& detail, std::optional<qint32> exit, const QString& output = {},
                      const QString& title = QStringLiteral("运行命令"))
{
    ChatOperation op = ChatOperation::shell(detail, title);
    op.detail = detail;
    op.exitCode = exit;
    if (exit)
        op.state = *exit == 0 ? OpState::applied : OpState::failed;
    if (!output.isEmpty())
        op.outputPreview = output;
    return op;
}

StudioVerification verification(const ChatOperation& op, bool outdated)
{
    StudioVerification v(op);
    v.outdated = outdated;
    return v;
}

struct Row {
    const char* name;
    QList<ChatOperation> rows;
    std::optional<StudioVerification> manual;
    QList<StudioMilestonePhase> expected;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// Both this and the next are pending: this one stands when no verification took place, the other
// when one did but no longer covers the current files.
const StudioMilestonePhase unverified{QStringLiteral("尚未验证"), State::pending};
const StudioMilestonePhase retest{QStringLiteral("待重新验证"), State::pending};
const StudioMilestonePhase oneChanged{QStringLiteral("变更 1 个文件"), State::done};

QList<Row> rows()
{
    const ChatOperation passingTests = command(QStringLiteral("npm test"), 0, QStringLiteral("Tests: 12 passed, 12 total"),
                                               QStringLiteral("运行测试"));
    // Exits with 0 but ran no tests, so the phase has to stay pending instead of done.
    const ChatOperation zeroTests = command(QStringLiteral("npm test"), 0, QStringLiteral("Tests: 0 passed, 0 total"),
                                            QStringLiteral("运行测试"));
    const ChatOperation build = command(QStringLiteral("swift build"), 0);
    const ChatOperation failedTest = command(QStringLiteral("pytest"), 1, QStringLiteral("1 failed"), QStringLiteral("运行测试"));
    const ChatOperation failedBuild = command(QStringLiteral("swift build"), 1);
    const ChatOperation plain = command(QStringLiteral("ls -la"), 0);
    // The same build gives opposite results by position: before the edit it calls for a new check,
    // after it the build counts as passed. "echo building" and "Build it" succeed after the edit
    // yet are no builds, so the earlier build stays outdated. A manual test takes the place of the
    // recorded failed build. An outdated manual "ls -la" verifies nothing itself, but makes a
    // recorded build stale; with no build recorded the change is simply unverified.
    return {
        {"nothing_at_all", {}, std::nullopt, {}},
        {"reads_only", {read(QStringLiteral("a.cpp")), read(QStringLiteral("b.cpp"))}, std::nullopt, {}},
        {"one_edit_unverified", {edit(QStringLiteral("a.cpp"))}, std::nullopt, {oneChanged, unverified}},
        {"reads_edit_then_passing_tests",
         {read(QStringLiteral("a.cpp")), read(QStringLiteral("b.cpp")), read(QStringLiteral("a.cpp")), edit(QStringLiteral("a.cpp")),
          passingTests},
         std::nullopt,
         {{QStringLiteral("探查 2 个源码文件"), State::done}, oneChanged, {StudioVerification(passingTests).summary(), State::done}}},
        {"build_then_edit_needs_retest", {build, edit(QStringLiteral("a.cpp"))}, std::nullopt, {oneChanged, retest}},
        {"edit_then_build_passes", {edit(QStringLiteral("a.cpp")), build}, std::nullopt,
         {oneChanged, {QStringLiteral("构建通过"), State::done}}},
        {"failed_test", {edit(QStringLiteral("a.cpp")), failedTest}, std::nullopt,
         {oneChanged, {QStringLiteral("测试待修复"), State::failed}}},
        {"failed_build", {edit(QStringLiteral("a.cpp")), failedBuild}, std::nullopt,
         {oneChanged, {QStringLiteral("构建未通过"), State::failed}}},
        {"zero_tests_pending", {edit(QStringLiteral("a.cpp")), zeroTests}, std::nullopt,
         {oneChanged, {StudioVerification(zeroTests).summary(), State::pending}}},
        {"build_only_inside_words_not_counted",
         {build, edit(QStringLiteral("a.cpp")), command(QStringLiteral("echo building"), 0), command(QStringLiteral("Build it"), 0), plain},
         std::nullopt,
         {oneChanged, retest}},
        {"failed_read_not_counted", {read(QStringLiteral("a.cpp"), OpState::failed), edit(QStringLiteral("b.cpp"))}, std::nullopt,
         {oneChanged, unverified}},
        {"failed_edit_changes_nothing", {edit(QStringLiteral("a.cpp"), OpState::failed)}, std::nullopt, {}},
        {"manual_test_replaces_records", {edit(QStringLiteral("a.cpp")), failedBuild}, verification(passingTests, false),
         {oneChanged, {StudioVerification(passingTests).summary(), State::done}}},
        {"manual_test_brings_its_outdated_flag", {edit(QStringLiteral("a.cpp")), build}, verification(passingTests, true),
         {oneChanged, retest}},
        {"manual_plain_outdated_after_records_verification", {edit(QStringLiteral("a.cpp")), build}, verification(plain, true),
         {oneChanged, retest}},
        {"manual_plain_outdated_without_verification", {edit(QStringLiteral("a.cpp"))}, verification(plain, true),
         {oneChanged, unverified}},
        {"manual_test_alone_makes_phases", {}, verification(passingTests, false),
         {{StudioVerification(passingTests).summary(), State::done}}},
    };
}

class Phases : public testing::TestWithParam<Row> {};

TEST_P(Phases, Derived)
{
    const Row& row = GetParam();
    const QList<StudioMilestonePhase> got = studiomilestones::phases(row.rows, std::nullopt, row.manual);
    // Stops here on a size mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(got.size(), row.expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].title, row.expected[i].title) << i;
        EXPECT_EQ(got[i].state, row.expected[i].state) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Milestones, Phases, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(MilestonePhases, ReadsFromPathListsAndMultipleFiles)
{
    ChatOperation listed = read(QStringLiteral("x"));
    // Once set, the list replaces the path "x". Together with b.cpp and c.cpp from the summary
    // below, the distinct files are a, b and c, so 3, where counting x would give 4.
    listed.sourceReadPaths = QStringList{QStringLiteral("a.cpp"), QStringLiteral("b.cpp")};
    ChatOperation many;
    many.id = QUuid::createUuid();
    // No state is set on this operation and the read still counts; its paths come out of the
    // comma-separated summary.
    many.detail = QStringLiteral("read_multiple_files");
    many.targetSummary = QStringLiteral("b.cpp, c.cpp");
    const QList<StudioMilestonePhase> got = studiomilestones::phases({listed, many, edit(QStringLiteral("a.cpp"))}, {}, {});
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].title, QStringLiteral("探查 3 个源码文件"));
}

}  // namespace
