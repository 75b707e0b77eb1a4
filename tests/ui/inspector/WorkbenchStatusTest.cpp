// The workbench's status strip and mode bar: what they say for each state of
// the verification and the snapshots.
#include "../UiTestSupport.h"

#include "ui/inspector/InspectorCounts.h"
#include "ui/inspector/WorkbenchModeBar.h"
#include "ui/inspector/WorkbenchStatusStrip.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds the shell record of a test run. Without an exit code the state keeps its default, and the
// status table treats such a record as still running. Exit code 0 gives applied and another value
// gives failed, so testRun(1, ...) is a failed run.
ChatOperation testRun(std::optional<qint32> exitCode, const QString& output)
{
    ChatOperation operation;
    operation.id = QUuid::createUuid();
    operation.title = QStringLiteral("运行测试");
    operation.detail = QStringLiteral("python3 -m unittest");
    operation.isShell = true;
    operation.exitCode = exitCode;
    if (exitCode)
        operation.state = *exitCode == 0 ? ChatOperation::State::applied : ChatOperation::State::failed;
    // An empty output leaves outputPreview untouched, as for a run that has printed nothing yet.
    if (!output.isEmpty())
        operation.outputPreview = output;
    return operation;
}

// One row of the status table: the three inputs, then the text, icon and tone expected for them.
// muted covers two results at once, a status without a tone and one with the secondary tone.
struct StatusCase {
    const char* name;
    bool running;
    bool needsRetest;
    std::optional<ChatOperation> latest;
    QString text;
    QString icon;
    bool muted;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages instead of a dump of the struct's bytes.
void PrintTo(const StatusCase& c, std::ostream* out)
{
    *out << c.name;
}

class StatusRows : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusRows, TextSymbolAndColour)
{
    const StatusCase& c = GetParam();
    WorkbenchStatus::Inputs inputs;
    inputs.running = c.running;
    inputs.needsRetest = c.needsRetest;
    // Without a record latestTest keeps its default, which is how the never_run row reaches of().
    if (c.latest)
        inputs.latestTest = StudioVerification(*c.latest);
    const WorkbenchStatus status = WorkbenchStatus::of(inputs);
    EXPECT_EQ(status.text, c.text);
    EXPECT_EQ(status.icon, c.icon);
    EXPECT_EQ(!status.tone || *status.tone == StudioVerification::Tone::secondary, c.muted);
}

const QString passed = QStringLiteral("Ran 3 tests in 0.01s\n\nOK");

// The rows settle which input wins. While running, a finished record is passed over for the
// starting text, but a record without an exit code gives the running text. needsRetest outranks a
// passed record. Exit code 0 is not enough for a pass: output reporting 0 tests gives a muted row.
// The passed and failed rows take their text from summary(), so they check that the status hands
// it on, not its wording.
INSTANTIATE_TEST_SUITE_P(
    WorkbenchStatus, StatusRows,
    ::testing::Values(
        StatusCase{"never_run", false, false, std::nullopt, QStringLiteral("尚未运行测试"), QStringLiteral("circle.dashed"), true},
        StatusCase{"starting_without_a_record", true, false, std::nullopt, QStringLiteral("正在启动测试…"), QStringLiteral("clock"), true},
        StatusCase{"starting_over_a_finished_record", true, false, testRun(0, passed), QStringLiteral("正在启动测试…"),
                   QStringLiteral("clock"), true},
        StatusCase{"the_live_record_speaks_for_itself", true, false, testRun(std::nullopt, {}),
                   QStringLiteral("正在运行测试…"), QStringLiteral("clock"), true},
        StatusCase{"changed_after_the_test", false, true, testRun(0, passed), QStringLiteral("修改后待重新验证"),
                   QStringLiteral("clock"), true},
        StatusCase{"passed", false, false, testRun(0, passed), StudioVerification(testRun(0, passed)).summary(),
                   QStringLiteral("checkmark.circle.fill"), false},
        StatusCase{"passed_without_counted_tests", false, false, testRun(0, QStringLiteral("Ran 0 tests in 0.000s\n\nOK")),
                   QStringLiteral("未发现测试"), QStringLiteral("minus.circle"), true},
        StatusCase{"failed", false, false, testRun(1, QStringLiteral("FAILED (failures=1)")),
                   StudioVerification(testRun(1, QStringLiteral("FAILED (failures=1)"))).summary(),
                   QStringLiteral("xmark.circle.fill"), false}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// No snapshots means no text at all, not a zero. When snapshots equal files (3 of 3, 1 of 1) the
// text says that protection is on; 2 of 3 names the count instead.
TEST(WorkbenchStatus, SnapshotCountNamesAllOrHowMany)
{
    struct Row {
        qsizetype snapshots, files;
        std::optional<QString> text;
    };
    const Row rows[] = {{0, 3, std::nullopt},
                        {3, 3, QStringLiteral("快照保护已开启")},
                        {1, 1, QStringLiteral("快照保护已开启")},
                        {2, 3, QStringLiteral("2 个快照可用")}};
    for (const Row& row : rows) {
        WorkbenchStatus::Inputs inputs;
        inputs.snapshots = row.snapshots;
        inputs.files = row.files;
        EXPECT_EQ(WorkbenchStatus::of(inputs).snapshotText, row.text) << row.snapshots << "/" << row.files;
    }
}

TEST(WorkbenchStatusStrip, ANarrowStripKeepsTheStatusAndDropsTheSnapshotText)
{
    WorkbenchStatusStrip strip(SkinPalette::classic());
    WorkbenchStatus::Inputs inputs;
    inputs.snapshots = 2;
    inputs.files = 3;
    strip.apply(WorkbenchStatus::of(inputs));
    // Both widths are measured on a shown strip, because isVisible() is false for a child of a
    // window that was never shown.
    strip.resize(420, 32);
    strip.show();
    uitest::settle();
    EXPECT_TRUE(strip.snapshotText()->isVisible());
    EXPECT_TRUE(strip.snapshotIcon()->isVisible());
    strip.resize(150, 32);
    uitest::settle();
    EXPECT_FALSE(strip.snapshotText()->isVisible());
    EXPECT_TRUE(strip.snapshotIcon()->isVisible()) << "the shield alone stays";
    EXPECT_TRUE(strip.statusText()->isVisible());
    QSignalSpy clicked(&strip, &QAbstractButton::clicked);
    // x = 140 lies near the right edge of the 150 pixel strip, away from the text, so the click
    // tests the strip itself.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(140, 16));
    EXPECT_EQ(clicked.count(), 1) << "the whole strip is the button";
}

TEST(WorkbenchModeBar, TilesCarryTheirBadgesAndReportAChoice)
{
    WorkbenchModeBar bar(SkinPalette::classic());
    bar.resize(400, 38);
    bar.show();
    WorkbenchModeBar::Inputs inputs;
    inputs.files = 0;
    inputs.isGit = false;
    bar.apply(inputs);
    uitest::settle();
    EXPECT_EQ(bar.badge(StudioMode::review)->text(), QStringLiteral("0")) << "a turn without files shows 0";
    // The bar is already shown here, so an invisible badge means that isGit = false hid it.
    EXPECT_FALSE(bar.badge(StudioMode::files)->isVisible());
    inputs.isGit = true;
    inputs.files = 2;
    bar.apply(inputs);
    EXPECT_TRUE(bar.badge(StudioMode::files)->isVisible());
    EXPECT_EQ(bar.badge(StudioMode::files)->text(), QStringLiteral("Git"));
    // The test never sets a mode, so review is the tile that is checked by default.
    EXPECT_TRUE(bar.tile(StudioMode::review)->isChecked());
    EXPECT_EQ(bar.tile(StudioMode::verification)->objectName(), QStringLiteral("StudioMode-运行验证"));

    QSignalSpy chosen(&bar, &WorkbenchModeBar::modeChosen);
    QTest::mouseClick(bar.tile(StudioMode::review), Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 0) << "the selected tile changes nothing";
    QTest::mouseClick(bar.tile(StudioMode::files), Qt::LeftButton);
    // Fatal on purpose: chosen.first() below needs an entry. The earlier click added none, so this
    // one comes from the files tile.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().value<StudioMode>(), StudioMode::files);

    // The padding switches between two neighbouring widths: 334 still gets the narrow 3, 335 the
    // full 10.
    EXPECT_EQ(WorkbenchModeBar::tilePadding(334), 3);
    EXPECT_EQ(WorkbenchModeBar::tilePadding(335), 10);
}

TEST(InspectorCounts, ShowsZerosAndTheMinusSign)
{
    InspectorCounts counts(0, 12);
    EXPECT_EQ(counts.addedText()->text(), QStringLiteral("+0"));
    // The removed count uses U+2212, the true minus sign, so comparing with an ASCII hyphen would
    // fail.
    EXPECT_EQ(counts.removedText()->text(), QString(QChar(0x2212)) + QStringLiteral("12"));
    EXPECT_EQ(counts.addedText()->palette().color(QPalette::WindowText), InspectorCounts::addedColor(false));
    EXPECT_EQ(InspectorCounts::removedColor(true), QColor::fromRgb(0xFFA8AB));
}

}  // namespace
