/*
 * Tests how a window's width is divided between sidebar, work area and right pane, and how the
 * handle between the last two turns input into a new division. Both sides share one measure: the
 * pane's fraction of the column less one point for the divider, so 952 leaves 951. The handle
 * reports fractions through callbacks and takes its current width from configure(), so its owner
 * must feed a new width back.
 */
#include "ui/window/BrowserSplitHandle.h"
#include "ui/window/WorkspacePaneLayout.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The first four values after the name go into compute(); the rest are what it must return.
struct LayoutRow {
    const char* name;
    double width;
    bool sidebar;
    bool open;
    double fraction;
    double sidebarWidth, column, pane, work;
    bool sideBySide, compact;
    friend void PrintTo(const LayoutRow& row, std::ostream* out) { *out << row.name; }
};

class PaneLayout : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(PaneLayout, DividesTheColumn)
{
    const LayoutRow& row = GetParam();
    const auto layout = WorkspacePaneLayout::compute(row.width, row.sidebar, row.open, row.fraction);
    EXPECT_DOUBLE_EQ(layout.sidebarWidth, row.sidebarWidth);
    EXPECT_DOUBLE_EQ(layout.columnWidth, row.column);
    // Products such as 951 * 0.46 are not exact in binary, hence the tolerance; sidebar and column
    // are whole numbers and compared directly.
    EXPECT_NEAR(layout.paneWidth, row.pane, 1e-9);
    EXPECT_NEAR(layout.workWidth, row.work, 1e-9);
    EXPECT_EQ(layout.sideBySide, row.sideBySide);
    EXPECT_EQ(layout.compact, row.compact);
}

// In a column of 952 with fraction 0.46 the pane gets 951 * 0.46 = 437.46 and the work area
// 513.54. Limits of 270 for the pane and 300 for the work area make 571 the narrowest column for
// both (270 + 300 + 1); at 570 they each take the full column and the layout is compact.
INSTANTIATE_TEST_SUITE_P(
    WorkspacePaneLayout, PaneLayout,
    ::testing::Values(
        LayoutRow{"defaultWindow", 1220, true, true, 0.46, 268, 952, 437.46, 513.54, true, false},
        LayoutRow{"smallerWindow", 1000, true, true, 0.46, 220, 780, 358.34, 420.66, true, false},
        LayoutRow{"narrowestSideBySide", 779, true, true, 0.46, 208, 571, 270, 300, true, false},
        LayoutRow{"oneBelowSideBySide", 778, true, true, 0.46, 208, 570, 570, 570, false, true},
        LayoutRow{"minimumWindow", 660, true, true, 0.46, 208, 452, 452, 452, false, true},
        LayoutRow{"wideWindowClampsSidebar", 1400, true, false, 0.46, 276, 1124, 0, 1124, false, false},
        LayoutRow{"sidebarHidden", 1000, false, true, 0.46, 0, 1000, 459.54, 539.46, true, false},
        LayoutRow{"fractionZero", 1220, true, true, 0, 268, 952, 270, 681, true, false},
        LayoutRow{"fractionOne", 1220, true, true, 1, 268, 952, 651, 300, true, false},
        LayoutRow{"closed", 1220, true, false, 0.46, 268, 952, 0, 952, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BrowserSplitHandle, ClampsEveryGestureToThePaneLimits)
{
    // A wish of 10 is raised to 270, and one of 5000 is lowered to 951 - 300 = 651.
    EXPECT_DOUBLE_EQ(BrowserSplitHandle::clampedFraction(537.46, 952), 537.46 / 951);
    EXPECT_DOUBLE_EQ(BrowserSplitHandle::clampedFraction(10, 952), 270.0 / 951);
    EXPECT_DOUBLE_EQ(BrowserSplitHandle::clampedFraction(5000, 952), 651.0 / 951);

    BrowserSplitHandle handle;
    handle.resize(9, 400);
    QList<double> drags;
    QList<double> commits;
    handle.configure(437.46, 952, [&](double f) { drags.append(f); }, [&](double f) { commits.append(f); });

    // A release without a press reports nothing.
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(4, 10));
    EXPECT_TRUE(commits.isEmpty());

    QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(4, 10));
    // Built by hand so that the left button counts as held during the move. From x 4 to -96 is 100
    // to the left, and 437.46 + 100 gives 537.46.
    QMouseEvent move(QEvent::MouseMove, QPointF(-96, 10), handle.mapToGlobal(QPointF(-96, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&handle, &move);
    ASSERT_EQ(drags.size(), 1);
    EXPECT_NEAR(drags.first(), 537.46 / 951, 1e-9) << "dragging 100 points to the left widens the pane";
    // A redraw during the drag keeps the origin.
    handle.configure(537.46, 952, [&](double f) { drags.append(f); }, [&](double f) { commits.append(f); });
    EXPECT_TRUE(handle.dragging());
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(2000, 10));
    ASSERT_EQ(commits.size(), 1);
    EXPECT_NEAR(commits.first(), 270.0 / 951, 1e-9) << "far to the right gives the minimum pane";

    handle.configure(651, 952, {}, [&](double f) { commits.append(f); });
    // 651 + 16 is held at 651 and still committed. The decrement then gives 635, with no drag
    // callback set.
    handle.increment();
    EXPECT_NEAR(commits.last(), 651.0 / 951, 1e-9) << "an increment at the maximum still reports";
    handle.decrement();
    EXPECT_NEAR(commits.last(), 635.0 / 951, 1e-9);
    EXPECT_EQ(handle.objectName(), QStringLiteral("BrowserSplitDivider"));
}

TEST(BrowserSplitHandle, AssistiveTechnologiesSeeASplitterThatSteps)
{
    BrowserSplitHandle handle;
    QList<double> commits;
    handle.configure(437.46, 952, {}, [&](double f) { commits.append(f); });
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&handle);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Splitter);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("调整浏览器宽度"));
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_TRUE(actions);
    // Both steps start from the configured 437.46: the decrease gives 421.46, not 437.46 again,
    // because a commit does not change the handle's own width.
    const struct {
        QString action;
        double pane;
    } steps[] = {{QAccessibleActionInterface::increaseAction(), 453.46},
                 {QAccessibleActionInterface::decreaseAction(), 421.46}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action.toStdString());
        ASSERT_TRUE(actions->actionNames().contains(step.action));
        actions->doAction(step.action);
        ASSERT_FALSE(commits.isEmpty());
        EXPECT_NEAR(commits.last(), step.pane / 951, 1e-9) << "16 points a step, committed at once";
    }
}

}  // namespace
