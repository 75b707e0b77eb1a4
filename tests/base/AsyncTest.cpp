/*
 * Exercises the coroutine primitives: one-shot waits, sleeps, a queued lock, and the ways a task's
 * error reaches its caller. Small helper coroutines turn what happened into an Outcome or a log of
 * strings, which the tests read through pointers to their own locals. A helper runs as soon as it
 * is called, up to its first real suspension, so a test can inspect the waiting state straight
 * away. Resumptions that arrive through the event loop show up only after drainEvents().
 */
#include "base/Async.h"
#include "base/AsyncLock.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "base/OneShotWait.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

using namespace std::chrono_literals;

namespace {

enum class Outcome { Pending, Value, Cancelled, Replaced, Failed };

// Turns the way a wait ends into an Outcome the test can compare. The general handler comes last,
// so Failed means an error that is neither a cancellation nor a replacement. The value is written
// only on success, and the pointers must outlive the coroutine.
QCoro::Task<> awaitWait(OneShotWait<int>* wait, CancellationToken token, Outcome* outcome, int* value)
{
    try {
        *value = co_await wait->wait(token);
        *outcome = Outcome::Value;
    } catch (const Cancelled&) {
        *outcome = Outcome::Cancelled;
    } catch (const WaitReplaced&) {
        *outcome = Outcome::Replaced;
    } catch (const std::exception&) {
        *outcome = Outcome::Failed;
    }
}

// Several passes, because a resumed coroutine may itself queue the event that resumes the next
// one. The fixed count keeps a wait that never settles from hanging the test; it simply stays
// Pending.
void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

TEST(OneShotWait, CompletionResumesWaiterOnALaterTurn)
{
    OneShotWait<int> wait;
    Outcome outcome = Outcome::Pending;
    int value = 0;
    auto task = awaitWait(&wait, CancellationToken::none(), &outcome, &value);
    EXPECT_TRUE(wait.hasWaiter());
    EXPECT_TRUE(wait.complete(7));
    EXPECT_EQ(outcome, Outcome::Pending) << "the waiter must not run inside complete()";
    EXPECT_FALSE(wait.complete(8)) << "a wait settles once";
    drainEvents();
    EXPECT_EQ(outcome, Outcome::Value);
    EXPECT_EQ(value, 7);
}

// There is no drainEvents() here on purpose: with the result already present, the await must not
// suspend, so the outcome is set by the time the call returns.
TEST(OneShotWait, SettledBeforeAwaitReturnsAtOnce)
{
    OneShotWait<int> wait;
    wait.complete(3);
    Outcome outcome = Outcome::Pending;
    int value = 0;
    auto task = awaitWait(&wait, CancellationToken::none(), &outcome, &value);
    EXPECT_EQ(outcome, Outcome::Value);
    EXPECT_EQ(value, 3);
}

TEST(OneShotWait, CancellationWakesPendingWaiter)
{
    OneShotWait<int> wait;
    CancellationToken token;
    Outcome outcome = Outcome::Pending;
    int value = 0;
    auto task = awaitWait(&wait, token, &outcome, &value);
    token.cancel();
    drainEvents();
    EXPECT_EQ(outcome, Outcome::Cancelled);
    // Cancelling also unregisters the waiter, so the later complete() has nobody to resume.
    EXPECT_FALSE(wait.hasWaiter());
    // A completion after cancellation reaches nobody and does not crash.
    wait.complete(1);
    drainEvents();
    EXPECT_EQ(outcome, Outcome::Cancelled);
}

TEST(OneShotWait, ChildTokenIsCancelledWithParent)
{
    OneShotWait<int> wait;
    CancellationToken parent;
    Outcome outcome = Outcome::Pending;
    int value = 0;
    auto task = awaitWait(&wait, parent.child(), &outcome, &value);
    parent.cancel();
    drainEvents();
    EXPECT_EQ(outcome, Outcome::Cancelled);
}

// The wait holds one waiter at a time. The second await displaces the first, which ends with
// WaitReplaced instead of staying suspended for good, and the value 5 goes to the second alone.
TEST(OneShotWait, ReplacedWaiterIsResumedNotDropped)
{
    OneShotWait<int> wait;
    Outcome first = Outcome::Pending, second = Outcome::Pending;
    int firstValue = 0, secondValue = 0;
    auto a = awaitWait(&wait, CancellationToken::none(), &first, &firstValue);
    auto b = awaitWait(&wait, CancellationToken::none(), &second, &secondValue);
    wait.complete(5);
    drainEvents();
    EXPECT_EQ(first, Outcome::Replaced);
    EXPECT_EQ(second, Outcome::Value);
    EXPECT_EQ(secondValue, 5);
}

TEST(OneShotWait, FailureReachesWaiter)
{
    OneShotWait<int> wait;
    Outcome outcome = Outcome::Pending;
    int value = 0;
    auto task = awaitWait(&wait, CancellationToken::none(), &outcome, &value);
    // This error is neither Cancelled nor WaitReplaced, so awaitWait() catches it in its last
    // handler and records Failed.
    wait.fail(std::make_exception_ptr(WorkspaceError(QStringLiteral("失败"))));
    drainEvents();
    EXPECT_EQ(outcome, Outcome::Failed);
}

namespace {

QCoro::Task<> sleeper(qint64 ms, CancellationToken token, Outcome* outcome)
{
    try {
        co_await async::sleep(std::chrono::milliseconds(ms), token);
        *outcome = Outcome::Value;
    } catch (const Cancelled&) {
        *outcome = Outcome::Cancelled;
    }
}

}  // namespace

TEST(Sleep, EndsWhenTheClockReachesItsTime)
{
    // The clock is not passed to the sleeper, yet it governs the sleep, so it has to exist before
    // the sleeper starts.
    ManualClock clock;
    Outcome outcome = Outcome::Pending;
    auto task = sleeper(5000, CancellationToken::none(), &outcome);
    // One millisecond short of 5000 must leave the sleeper waiting; the next one wakes it inside
    // advance(), without a turn of the event loop.
    clock.advance(4999);
    EXPECT_EQ(outcome, Outcome::Pending);
    clock.advance(1);
    EXPECT_EQ(outcome, Outcome::Value);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(Sleep, CancellationCutsItShortAndDropsTheTimer)
{
    ManualClock clock;
    CancellationToken token;
    Outcome outcome = Outcome::Pending;
    // Six hours, 21,600,000 ms, on a clock that is never advanced, so only the cancellation can
    // end this sleep.
    auto task = sleeper(6 * 3600 * 1000, token, &outcome);
    token.cancel();
    drainEvents();
    EXPECT_EQ(outcome, Outcome::Cancelled);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(Sleep, RealClockSleepCompletes)
{
    Outcome outcome = Outcome::Pending;
    // With no ManualClock in scope, runBlocking() has to keep the event loop turning until the
    // real 5 ms timer fires.
    async::runBlocking(sleeper(5, CancellationToken::none(), &outcome));
    EXPECT_EQ(outcome, Outcome::Value);
}

namespace {

// Logs "+" once the lock is held and "-" just before the guard leaves scope and releases it. With
// a hold, the user keeps the lock until the test completes that wait; with null it finishes in one
// go. The token covers only the acquire, so a cancelled user logs neither sign.
QCoro::Task<> lockUser(AsyncLock* lock, CancellationToken token, std::string name, std::vector<std::string>* log,
                       OneShotWait<int>* hold)
{
    try {
        auto guard = co_await lock->acquire(token);
        log->push_back(name + "+");
        if (hold)
            co_await hold->wait();
        log->push_back(name + "-");
    } catch (const Cancelled&) {
        log->push_back(name + " cancelled");
    }
}

}  // namespace

TEST(AsyncLock, WaitersAreServedInOrderAndCancelledOnesSkipped)
{
    AsyncLock lock;
    std::vector<std::string> log;
    OneShotWait<int> holdA;
    CancellationToken tokenC;
    auto a = lockUser(&lock, CancellationToken::none(), "A", &log, &holdA);
    auto b = lockUser(&lock, CancellationToken::none(), "B", &log, nullptr);
    auto c = lockUser(&lock, tokenC, "C", &log, nullptr);
    auto d = lockUser(&lock, CancellationToken::none(), "D", &log, nullptr);
    // A took the free lock at once and is parked on holdA, so only B, C and D are counted.
    EXPECT_EQ(lock.waiterCount(), 3);
    tokenC.cancel();
    drainEvents();
    EXPECT_EQ(lock.waiterCount(), 2);
    holdA.complete(0);
    drainEvents();
    // C's cancellation is logged before "A-" because a cancelled waiter leaves the queue without
    // waiting for the lock. After A releases, B and D follow in arrival order.
    const std::vector<std::string> expected{"A+", "C cancelled", "A-", "B+", "B-", "D+", "D-"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(lock.isLocked());
}

// Release passes ownership straight to the first waiter, even though that waiter resumes only on a
// later turn. The lock therefore never looks free in between, and C has to queue behind B.
TEST(AsyncLock, ReleaseHandsOverDirectlySoNobodyJumpsTheQueue)
{
    AsyncLock lock;
    std::vector<std::string> log;
    OneShotWait<int> holdB;
    auto guard = lock.tryAcquire();
    ASSERT_TRUE(guard.owns());
    auto b = lockUser(&lock, CancellationToken::none(), "B", &log, &holdB);
    guard.release();
    // C arrives after the release but before B has run: B still goes first.
    auto c = lockUser(&lock, CancellationToken::none(), "C", &log, nullptr);
    EXPECT_TRUE(lock.isLocked());
    drainEvents();
    // B is parked on holdB while owning the lock, so C must not have logged anything yet.
    EXPECT_EQ(log, std::vector<std::string>{"B+"});
    holdB.complete(0);
    drainEvents();
    const std::vector<std::string> expected{"B+", "B-", "C+", "C-"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(lock.isLocked());
}

// Covers the gap between being given the lock and resuming. B already owns the lock when it is
// cancelled, so its acquire must throw and also pass ownership to C; otherwise C would wait
// forever and the lock would stay locked.
TEST(AsyncLock, WaiterCancelledAfterHandOverPassesTheLockOn)
{
    AsyncLock lock;
    std::vector<std::string> log;
    CancellationToken tokenB;
    auto guard = lock.tryAcquire();
    auto b = lockUser(&lock, tokenB, "B", &log, nullptr);
    auto c = lockUser(&lock, CancellationToken::none(), "C", &log, nullptr);
    guard.release();  // handed to B
    tokenB.cancel();  // before B has run
    drainEvents();
    const std::vector<std::string> expected{"B cancelled", "C+", "C-"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(lock.isLocked());
}

namespace {

// Yielding first makes the error arise after a suspension, when the caller's own stack can no
// longer catch it directly. The error has to travel through the task.
QCoro::Task<int> throwsAfterAwait()
{
    co_await async::yield();
    throw WorkspaceError(QStringLiteral("出错了"));
    co_return 1;
}

QCoro::Task<> throwsVoid()
{
    co_await async::yield();
    throw WorkspaceError(QStringLiteral("后台任务失败"));
}

}  // namespace

TEST(Tasks, RunBlockingRethrowsTheTaskError)
{
    try {
        async::runBlocking(throwsAfterAwait());
        // Reached only if runBlocking() returns normally, which would mean the task's error was
        // lost.
        FAIL() << "expected the error";
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("出错了"));
    }
}

TEST(Tasks, LaunchReportsAnEscapedError)
{
    QString reported;
    // Nobody awaits a launched task, so the callback is the only route for its error. It captures
    // a local by reference, so the events are drained before the test ends.
    async::launch(throwsVoid(), [&](const QString& message, std::exception_ptr) { reported = message; });
    drainEvents();
    EXPECT_EQ(reported, QStringLiteral("后台任务失败"));
}

// Every kind of failure has a message for the user; a foreign one the Chinese fallback.
TEST(Describe, EveryFailureHasAMessage)
{
    // The errors are held as exception_ptr so that one table can mix unrelated types, including a
    // thrown int and no error at all. An empty pointer must give an empty message, not the
    // fallback.
    struct Row {
        const char* name;
        std::exception_ptr error;
        QString message;
    } rows[] = {
        {"user_facing", std::make_exception_ptr(WorkspaceError(QStringLiteral("请先登录。"))), QStringLiteral("请先登录。")},
        {"json", std::make_exception_ptr(JsonDecodeError(QStringLiteral("缺少字段"), QStringLiteral("models"))),
         QStringLiteral("models: 缺少字段")},
        {"standard", std::make_exception_ptr(std::runtime_error("disk full")), QStringLiteral("disk full")},
        {"not_an_exception", std::make_exception_ptr(42), QStringLiteral("未知错误。")},
        // The system's reason alone: the callers name the file themselves.
        {"file", std::make_exception_ptr(FileError(QStringLiteral("open"), QStringLiteral("/tmp/x"), ENOENT)),
         QString::fromLocal8Bit(std::strerror(ENOENT))},
        {"system", std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "write /tmp/x")),
         QString::fromLocal8Bit(std::strerror(ENOSPC))},
        {"none", std::exception_ptr(), QString()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(async::describe(row.error), row.message) << row.name;
}
