/*
 * Launches a coroutine that sleeps on continuous time and reports through two flags whether it
 * woke or was cancelled. One test lets real time pass by pumping the Qt event loop; the other
 * moves a manual clock by hand and needs no waiting. The flags live on the test's stack, so the
 * coroutine has to end before its test returns.
 */
#include "base/Async.h"
#include "base/Errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QCoro::Task<> continuousSleeper(std::chrono::milliseconds duration, CancellationToken token, bool* woke, bool* cancelled)
{
    try {
        co_await async::sleepContinuous(duration, token);
        *woke = true;
    } catch (const Cancelled&) {
        *cancelled = true;
    }
}

void pump(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

TEST(ContinuousSleep, TheSystemClockWakesItAndCancelStopsIt)
{
    const qint64 before = Clock::system().continuousMs();
    bool woke = false, cancelled = false;
    async::launch(continuousSleeper(30ms, CancellationToken::none(), &woke, &cancelled));
    pump([&] { return woke; }, 5000);
    EXPECT_TRUE(woke);
    EXPECT_GE(Clock::system().continuousMs() - before, 30);

    bool lateWoke = false, lateCancelled = false;
    CancellationToken token;
    async::launch(continuousSleeper(40ms, token, &lateWoke, &lateCancelled));
    token.cancel();
    // The predicate never holds, so this pumps for the full 120 ms, well past the 40 ms deadline:
    // a timer that outlived the cancel would have set lateWoke by then.
    pump([] { return false; }, 120);
    EXPECT_TRUE(lateCancelled);
    EXPECT_FALSE(lateWoke);
}

TEST(ContinuousSleep, AManualClockTimesItToo)
{
    ManualClock clock;
    bool woke = false, cancelled = false;
    async::launch(continuousSleeper(30s, CancellationToken::none(), &woke, &cancelled));
    // 29,999 ms plus 1 ms is exactly the 30 s asked for, which pins the wake to the deadline
    // itself. No event loop runs here, so advance() has to resume the coroutine before it returns.
    clock.advance(29'999);
    EXPECT_FALSE(woke);
    clock.advance(1);
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.pendingTimers(), 0);
}
