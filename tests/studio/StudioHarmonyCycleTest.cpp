/*
 * Checks two parts of the review flow: the counter that limits repair rounds, and the race between
 * an operation and its deadline. For the race, race() awaits reviewdeadline::run and stores the
 * outcome in a Probe that the operation also writes to. Each deadline test creates a ManualClock
 * before starting the task, advances it by hand, then calls drainEvents() so that woken coroutines
 * can finish. No real time has to pass, and pendingTimers() shows whether the losing side was
 * cleaned up.
 */
#include "studio/ReviewDeadline.h"
#include "studio/records/StudioHarmonyCycle.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// A resumed coroutine may queue further events, so one pass might not bring it to its end.
// processEvents does not wait when nothing is queued.
void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(StudioHarmonyCycle, CountsSixRepairRoundsThenStops)
{
    StudioHarmonyCycle cycle;
    // Outside a repair the call answers false and counts nothing, so repairRounds() still has no
    // value.
    EXPECT_FALSE(cycle.nextRound());
    EXPECT_FALSE(cycle.repairing());
    EXPECT_FALSE(cycle.repairRounds());

    cycle.beginRepair({{QStringLiteral("a.txt"), QStringLiteral("old")}}, ModelChoice{{}, QStringLiteral("r")});
    ASSERT_TRUE(cycle.repairing());
    QList<bool> answers;
    for (int i = 0; i < 8; ++i)
        answers.append(cycle.nextRound());
    // Calls one to six may go on; the seventh and eighth report that the limit is passed. The
    // counter keeps rising, hence 8 below.
    EXPECT_EQ(answers, (QList<bool>{false, false, false, false, false, false, true, true}));
    EXPECT_EQ(cycle.repairRounds(), 8);
    EXPECT_EQ(cycle.reviewer()->model, QStringLiteral("r"));
}

TEST(StudioHarmonyCycle, SteeringEndsOnlyARunningRepair)
{
    StudioHarmonyCycle open;
    // With no repair running, a redirect must not mark the cycle as finished.
    open.redirect();
    EXPECT_FALSE(open.finished());
    EXPECT_FALSE(open.repairing());

    StudioHarmonyCycle repairing;
    repairing.beginRepair({}, ModelChoice{{}, QStringLiteral("r")});
    repairing.redirect();
    EXPECT_FALSE(repairing.repairing());
    EXPECT_TRUE(repairing.finished());
}

TEST(StudioHarmonyCycle, KeepsTheFirstReviewer)
{
    StudioHarmonyCycle cycle;
    cycle.setReviewer(ModelChoice{{}, QStringLiteral("first")});
    // The second call has no effect, so the reviewer stays the same through the cycle.
    cycle.setReviewer(ModelChoice{{}, QStringLiteral("second")});
    EXPECT_EQ(cycle.reviewer()->model, QStringLiteral("first"));
}

TEST(StudioHarmonyCycle, RepairToolsAreTheElevenProjectTools)
{
    const QSet<QString>& tools = StudioHarmonyCycle::repairTools();
    EXPECT_EQ(tools.size(), 11);
    EXPECT_TRUE(tools.contains(QStringLiteral("edit_text_file")));
    EXPECT_TRUE(tools.contains(QStringLiteral("run_command")));
    for (const QString& name : tools)
        EXPECT_FALSE(name.contains(QStringLiteral("browser")) || name.contains(QStringLiteral("desktop"))
                     || name.contains(QStringLiteral("screen")))
            << name.toStdString();
}

enum class Ending { pending, value, timedOut, failed, cancelled };

// Shared by pointer with the coroutines, so it must outlive them. The tests declare it before the
// task, and locals are destroyed in reverse order.
struct Probe {
    Ending ending = Ending::pending;
    int value = 0;
    QString message;
    bool operationCancelled = false;
};

// An operation that answers after ms on the clock, or fails when ms is negative.
reviewdeadline::Operation<int> answeringAfter(qint64 ms, Probe* probe)
{
    // The captures live in the closure, not in the coroutine's frame, so the operation object must
    // stay alive while its task runs.
    return [ms, probe](CancellationToken token) -> QCoro::Task<int> {
        try {
            co_await async::sleep(std::chrono::milliseconds(std::abs(ms)), token);
        } catch (const Cancelled&) {
            // Noted and then rethrown, so the cancellation still reaches whoever awaits the
            // operation.
            probe->operationCancelled = true;
            throw;
        }
        // The sleep uses the absolute value: -10 waits 10 ms and then fails.
        if (ms < 0)
            throw WorkspaceError(QStringLiteral("审查失败"));
        co_return 42;
    };
}

// The deadline is a point on the clock, not a duration. Arguments are taken by value because the
// coroutine goes on after the caller's temporaries are gone.
QCoro::Task<> race(qint64 deadline, reviewdeadline::Operation<int> operation, CancellationToken caller, Probe* probe)
{
    try {
        probe->value = co_await reviewdeadline::run<int>(deadline, std::move(operation), caller);
        probe->ending = Ending::value;
    } catch (const NetworkError& error) {
        probe->ending = error.code() == NetworkError::timedOut ? Ending::timedOut : Ending::failed;
    } catch (const Cancelled&) {
        probe->ending = Ending::cancelled;
    } catch (const UserFacingError& error) {
        probe->ending = Ending::failed;
        probe->message = error.message();
    }
}

TEST(ReviewDeadline, AnAnswerBeforeTheDeadlineWinsAndDropsTheTimer)
{
    ManualClock clock;
    Probe probe;
    auto task = race(clock.continuousMs() + 30'000, answeringAfter(1000, &probe), CancellationToken::none(), &probe);
    clock.advance(1000);
    drainEvents();
    EXPECT_EQ(probe.ending, Ending::value);
    EXPECT_EQ(probe.value, 42);
    // The 30-second deadline timer must be gone, although only one second has passed.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ReviewDeadline, TheDeadlineFailsWithATimeOutAndStopsTheOperation)
{
    ManualClock clock;
    Probe probe;
    auto task = race(clock.continuousMs() + 15'000, answeringAfter(60'000, &probe), CancellationToken::none(), &probe);
    // One millisecond short of 15,000 nothing may have ended; the single step that follows lands
    // exactly on the deadline.
    clock.advance(14'999);
    drainEvents();
    EXPECT_EQ(probe.ending, Ending::pending);
    clock.advance(1);
    drainEvents();
    EXPECT_EQ(probe.ending, Ending::timedOut);
    EXPECT_TRUE(probe.operationCancelled);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ReviewDeadline, TheOperationsFailureComesAtOnce)
{
    ManualClock clock;
    Probe probe;
    auto task = race(clock.continuousMs() + 30'000, answeringAfter(-10, &probe), CancellationToken::none(), &probe);
    // The failure is due after 10 ms and must arrive then, not at the 30-second deadline.
    clock.advance(10);
    drainEvents();
    EXPECT_EQ(probe.ending, Ending::failed);
    EXPECT_EQ(probe.message, QStringLiteral("审查失败"));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ReviewDeadline, APastDeadlineTimesOutAtOnce)
{
    ManualClock clock;
    clock.advance(5000);
    Probe probe;
    // The clock stands at 5000, so a deadline of 1000 passed 4000 ms ago. Advancing by 0 lets due
    // timers fire without bringing the operation's 10 ms any closer.
    auto task = race(1000, answeringAfter(10, &probe), CancellationToken::none(), &probe);
    clock.advance(0);
    drainEvents();
    EXPECT_EQ(probe.ending, Ending::timedOut);
}

TEST(ReviewDeadline, CancellingTheCallerCancelsBothSides)
{
    ManualClock clock;
    Probe probe;
    CancellationToken caller;
    auto task = race(clock.continuousMs() + 30'000, answeringAfter(20'000, &probe), caller, &probe);
    // Lets both sides reach their waiting point before the cancel.
    drainEvents();
    // race() holds a copy of this token, and the cancel must still reach it and, through it, the
    // operation.
    caller.cancel();
    drainEvents();
    EXPECT_EQ(probe.ending, Ending::cancelled);
    EXPECT_TRUE(probe.operationCancelled);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

}  // namespace
