// The applies' turn passes in the order asked, past a place given up before
// its turn, to a coroutine without holding its thread and to a thread that waits.
#include "confined/ApplyTurn.h"
#include "support/EventPump.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QCoro::Task<> takeTurn(ApplyTurn* turn, bool* held)
{
    *turn = ApplyTurn::ask();
    co_await turn->given();
    *held = turn->held();
}

TEST(ApplyTurn, PassesInOrderPastAPlaceGivenUp)
{
    ApplyTurn first = ApplyTurn::ask();
    ApplyTurn gaveUp = ApplyTurn::ask();
    ApplyTurn waiting;
    bool resumed = false;
    QCoro::Task<> coroutine = takeTurn(&waiting, &resumed);
    EXPECT_TRUE(first.held());
    EXPECT_FALSE(waiting.held());
    gaveUp = ApplyTurn();
    // The coroutine's thread runs events meanwhile; the turn reaches it once the first ends.
    QTimer::singleShot(50, [&] { first.end(); });
    ASSERT_TRUE(pumpUntil([&] { return resumed; }, 5000));
    EXPECT_FALSE(first.held());

    std::atomic<bool> took{false};
    std::thread thread([&] {
        ApplyTurn turn = ApplyTurn::wait();
        took = turn.held();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(took);
    waiting.end();
    thread.join();
    EXPECT_TRUE(took);
    // Nothing is left holding it.
    EXPECT_TRUE(ApplyTurn::ask().held());
}

}  // namespace
