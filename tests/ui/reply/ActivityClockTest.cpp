#include "ui/reply/ActivityArc.h"
#include "ui/reply/ActivityClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <thread>

namespace {

class CountingArc : public ActivityArc {
public:
    using ActivityArc::ActivityArc;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        ActivityArc::paintEvent(event);
    }
};

class CountingPane : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Counts the window's paint passes.
class PassCounter : public QObject {
public:
    int passes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++passes;
        return false;
    }
};

struct Window {
    QWidget window;
    CountingPane* pane = new CountingPane;
    CountingArc* first;
    CountingArc* second;
    PassCounter counter;

    Window()
    {
        auto* column = new QVBoxLayout(&window);
        first = new CountingArc(ThinkingInk{}, 11);
        second = new CountingArc(ThinkingInk{}, 10);
        column->addWidget(first);
        column->addWidget(second);
        pane->setMinimumSize(200, 100);
        column->addWidget(pane);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        window.installEventFilter(&counter);
    }

    ActivityClock* clock() { return ActivityClock::of(&window); }
};

}  // namespace

TEST(ActivityClock, TheArcsOfAWindowTurnTogetherInOnePassEach)
{
    Window w;
    ASSERT_EQ(w.clock()->arcs(), 2);
    const int firstBefore = w.first->paints;
    QTest::qWait(400);
    const int steps = w.first->paints - firstBefore;
    EXPECT_GE(steps, 3);
    EXPECT_EQ(w.first->angle(), w.second->angle());
    // Both arcs come in the same passes: about one pass a step (two timers
    // would take two), give or take a late repaint of the window's own.
    EXPECT_LE(w.counter.passes, steps + 2);
    EXPECT_LE(std::abs(w.second->paints - w.first->paints), 1);
}

TEST(ActivityClock, TheArcsStepWithTheWindowsOtherRepaintsAndAloneWhenItIsQuiet)
{
    Window w;
    ActivityClock* clock = w.clock();
    for (int round = 0; round < 5; ++round) {
        // The clock's own step is due, but no timer runs here: the pane's
        // repaint takes the arcs along in its pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(ActivityClock::rideGapMs + 5));
        const int arcBefore = w.first->paints;
        const int secondBefore = w.second->paints;
        const int passesBefore = w.counter.passes;
        const qreal angleBefore = w.first->angle();
        w.pane->update();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(w.counter.passes, passesBefore + 1);
        EXPECT_EQ(w.first->paints, arcBefore + 1) << "round " << round;
        EXPECT_EQ(w.second->paints, secondBefore + 1);
        EXPECT_NE(w.first->angle(), angleBefore);
        // Having stepped with a repaint, the clock waits for the next one.
        EXPECT_GT(clock->nextStepIn(), ActivityClock::stepMs);
    }

    // Right after a step, another repaint leaves the arcs where they are.
    QElapsedTimer since;
    since.start();
    const int arcBefore = w.first->paints;
    w.pane->update();
    QCoreApplication::sendPostedEvents();
    if (since.elapsed() < ActivityClock::rideGapMs)
        EXPECT_EQ(w.first->paints, arcBefore);

    // Quiet again, the arcs step on their own.
    const int quietBefore = w.first->paints;
    QTest::qWait(300);
    EXPECT_GE(w.first->paints - quietBefore, 2);
}

TEST(ActivityClock, OnlyShownTurningArcsKeepTheClockRunning)
{
    Window w;
    ActivityClock* clock = w.clock();
    EXPECT_EQ(ActivityClock::of(&w.window), clock);
    w.first->hide();
    EXPECT_EQ(clock->arcs(), 1);
    delete w.second;
    EXPECT_EQ(clock->arcs(), 0);
    EXPECT_EQ(clock->nextStepIn(), -1);
    w.first->show();
    EXPECT_EQ(clock->arcs(), 1);
    EXPECT_GE(clock->nextStepIn(), 0);

    // Hiding the window stops the clock; showing it again starts it.
    w.window.hide();
    EXPECT_EQ(clock->arcs(), 0);
    w.window.show();
    EXPECT_EQ(clock->arcs(), 1);

    // With reduce motion an arc stands still and never joins.
    auto* still = new CountingArc(ThinkingInk{}, 13, true);
    w.window.layout()->addWidget(still);
    still->show();
    EXPECT_EQ(clock->arcs(), 1);
    QTest::qWait(150);
    EXPECT_EQ(still->angle(), 0);

    // An arc moved to another window turns on that window's clock.
    QWidget other;
    other.show();
    w.first->setParent(&other);
    w.first->show();
    EXPECT_EQ(clock->arcs(), 0);
    EXPECT_EQ(ActivityClock::of(&other)->arcs(), 1);
}
