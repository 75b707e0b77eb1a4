/*
 * Checks a scroll bar that redraws only what changed: after each change the pixels on the screen
 * must equal a fresh drawing of the bar. Parameterized cases run lists of named changes over both
 * orientations, kept at the end or not. A separate test counts paints to show that a longer range
 * at the end costs no drawing, and looks at the value seen when the range change is announced.
 */
#include "ui/reply/SteadyScrollBar.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <gtest/gtest.h>
#include <functional>
#include <ostream>

namespace {

void settle()
{
    QApplication::processEvents();
}

// What the window shows of the bar, against a fresh drawing of it.
QImage shown(const SteadyScrollBar& bar)
{
    // The grab below takes window coordinates, so the bar's corner is translated first.
    const QPoint at = bar.mapTo(bar.window(), QPoint(0, 0));
    return bar.screen()
        ->grabWindow(bar.window()->winId(), at.x(), at.y(), bar.width(), bar.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Draws the bar anew, whatever the screen holds, and so gives the reference for the comparison.
QImage fresh(SteadyScrollBar& bar)
{
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The name appears in failure messages; the function makes one change to the bar under test.
struct Step {
    const char* name;
    std::function<void(SteadyScrollBar&)> change;
};

struct Case {
    const char* name;
    Qt::Orientation orientation;
    bool keptAtEnd;
    QList<Step> steps;
};

// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes of
// the case.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class SteadyScrollBarShows : public testing::TestWithParam<Case> {};

// After every change, the window shows what a fresh drawing of the bar
// shows: a part of the bar left alone never keeps an old handle.
TEST_P(SteadyScrollBarShows, WhatAFreshDrawingShows)
{
    const Case& c = GetParam();
    QWidget window;
    auto* bar = new SteadyScrollBar(c.orientation, &window);
    bar->setKeptAtEnd(c.keptAtEnd);
    // The long side is 400 in both orientations and ends at 410, inside the 440 window, so the
    // whole bar can be read from the screen.
    bar->setGeometry(c.orientation == Qt::Vertical ? QRect(10, 10, 14, 400) : QRect(10, 10, 400, 14));
    bar->setRange(0, 100);
    bar->setPageStep(400);
    window.resize(440, 440);
    window.show();
    settle();
    // Checked before any step, so that a later difference can be put down to the step named in the
    // message.
    ASSERT_EQ(shown(*bar), fresh(*bar));
    for (const Step& step : c.steps) {
        step.change(*bar);
        settle();
        ASSERT_EQ(shown(*bar), fresh(*bar)) << "after " << step.name;
        if (c.keptAtEnd)
            EXPECT_EQ(bar->value(), bar->maximum()) << "after " << step.name;
    }
}

// Makes one step for each maximum from the first to the last, both allowed. For 150, 30000 and 260
// that is 115 steps, 150, 410 and so on to 29790, because the next would pass 30000. The maximum
// is captured by value, as the steps run after the loop has ended.
QList<Step> growing(int from, int to, int by)
{
    QList<Step> steps;
    for (int maximum = from; maximum <= to; maximum += by)
        steps.append({"a longer range", [maximum](SteadyScrollBar& bar) { bar.setMaximum(maximum); }});
    return steps;
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, SteadyScrollBarShows,
    testing::Values(
        Case{"growing_kept_at_end", Qt::Vertical, true, growing(150, 30000, 260)},
        Case{"growing_sideways_kept_at_end", Qt::Horizontal, true, growing(150, 30000, 260)},
        Case{"growing_left_at_start", Qt::Vertical, false, growing(150, 30000, 260)},
        Case{"moves_and_jumps", Qt::Vertical, false,
             {{"a step down", [](SteadyScrollBar& bar) { bar.setValue(1); }},
              {"to the end", [](SteadyScrollBar& bar) { bar.setValue(bar.maximum()); }},
              {"one back from the end", [](SteadyScrollBar& bar) { bar.setValue(bar.maximum() - 1); }},
              {"back to the start", [](SteadyScrollBar& bar) { bar.setValue(0); }},
              {"a shorter page", [](SteadyScrollBar& bar) { bar.setPageStep(40); }},
              {"the middle", [](SteadyScrollBar& bar) { bar.setValue(50); }},
              {"an empty range", [](SteadyScrollBar& bar) { bar.setRange(0, 0); }},
              {"a range again", [](SteadyScrollBar& bar) { bar.setRange(0, 5000); }},
              {"the end of it", [](SteadyScrollBar& bar) { bar.setValue(5000); }}}},
        Case{"shrinking_kept_at_end", Qt::Vertical, true,
             {{"a long range", [](SteadyScrollBar& bar) { bar.setMaximum(20000); }},
              {"a short one", [](SteadyScrollBar& bar) { bar.setMaximum(300); }},
              {"none", [](SteadyScrollBar& bar) { bar.setMaximum(0); }},
              {"a long one again", [](SteadyScrollBar& bar) { bar.setMaximum(20000); }}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A bar whose handle is at its shortest and kept at the end looks the same
// however long the range grows: it is not drawn again, and the new value is
// announced before the range.
TEST(SteadyScrollBar, ALongerRangeAtTheEndIsNotDrawnAgain)
{
    QWidget window;
    auto* bar = new SteadyScrollBar(Qt::Vertical, &window);
    bar->setKeptAtEnd(true);
    bar->setGeometry(10, 10, 14, 400);
    bar->setPageStep(400);
    bar->setRange(0, 100000);
    window.resize(100, 440);
    window.show();
    settle();
    // The count to hold on to, taken once the first drawing is done.
    const qsizetype painted = bar->paintsMade();
    ASSERT_GT(painted, 0);
    QList<int> valueAtRange;
    // Connected after the first range is set, so the list holds only the growth below.
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, [&] { valueAtRange.append(bar->value()); });
    // Ten steps, 100100 to 101000. Events run after each one, so a repaint asked for by any step
    // would be made and counted.
    for (int maximum = 100100; maximum <= 101000; maximum += 100) {
        bar->setMaximum(maximum);
        settle();
    }
    EXPECT_EQ(bar->paintsMade(), painted);
    EXPECT_EQ(bar->value(), 101000);
    ASSERT_EQ(valueAtRange.size(), 10);
    // The value read inside the signal is already the new maximum, which shows that the value
    // moved first.
    EXPECT_EQ(valueAtRange.last(), 101000);
    // Comes after the paint count is checked, because a fresh drawing paints the bar itself.
    EXPECT_EQ(shown(*bar), fresh(*bar));
}

}  // namespace
