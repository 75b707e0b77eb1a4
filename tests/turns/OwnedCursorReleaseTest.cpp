/*
 * Checks that the hide callback given to ownedcursor::hide runs only for the run that last took
 * the UI automation lock. The fixture registers a cursor release that passes lock.lastOwner()
 * along with the run being released and counts the callbacks. Tests with runs park their work on a
 * OneShotWait, mark an owner through drive(), then stop, pause or finish runs and read the
 * counter.
 */
#include "TurnScenario.h"

#include "agent/calls/UIAutomationLock.h"
#include "base/Async.h"
#include "base/OneShotWait.h"
#include "monitor/OwnedCursor.h"
#include "store/WorkspaceSessions.h"

using namespace turntest;

namespace {

// The agent's pointer belongs to the run that drove the interface last:
// stop, pause and the end of a run hide it only for that run.
class OwnedCursorRelease : public TurnScenario {
protected:
    UIAutomationLock lock;
    int hides = 0;

    void SetUp() override
    {
        TurnScenario::SetUp();
        turns->setCursorRelease([this](const RunContext& context) {
            ownedcursor::hide(*workspace, context, lock.lastOwner(), [this] { ++hides; });
        });
    }

    // done lives in the closure rather than in the coroutine frame, so the SessionWork must
    // outlive the task it returned.
    static SessionWork waitFor(OneShotWait<bool> done)
    {
        return [done](RunContext) -> QCoro::Task<> { co_await done.wait(); };
    }

    // The guard dies with the coroutine, so the lock is free again on return and only lastOwner()
    // still names the run.
    void drive(const RunContext& run)
    {
        async::runBlocking([](UIAutomationLock* lock, QUuid owner) -> QCoro::Task<> {
            AsyncLock::Guard guard = co_await lock->acquire(owner, {}, CancellationToken::none());
        }(&lock, run.runId));
    }
};

TEST_F(OwnedCursorRelease, AnotherRunsStopLeavesThePointerAndTheOwnersEndHidesIt)
{
    OneShotWait<bool> aDone;
    OneShotWait<bool> bDone;
    const QUuid a = newConversation();
    const std::optional<RunContext> runA = turns->startSession(a, QStringLiteral("甲"), false, false, waitFor(aDone));
    ASSERT_TRUE(runA);
    drive(*runA);  // A drove the interface and released the lock again
    const QUuid b = newConversation();
    const std::optional<RunContext> runB = turns->startSession(b, QStringLiteral("乙"), false, false, waitFor(bDone));
    ASSERT_TRUE(runB);

    // B never took the lock, so lastOwner() still names A and neither B's stop nor its end may
    // count.
    turns->stop(*runB);
    bDone.complete(true);
    ASSERT_TRUE(settle(b));
    EXPECT_EQ(hides, 0);

    aDone.complete(true);
    ASSERT_TRUE(settle(a));
    EXPECT_EQ(hides, 1);
}

TEST_F(OwnedCursorRelease, StopAndPauseOfTheOwnerHideIt)
{
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "pause" : "stop");
        hides = 0;
        OneShotWait<bool> done;
        const QUuid id = newConversation();
        const std::optional<RunContext> run = turns->startSession(id, QStringLiteral("甲"), false, false, waitFor(done));
        ASSERT_TRUE(run);
        drive(*run);
        if (pause)
            turns->pause();
        else
            turns->stop();
        // Read before done completes, so the hide comes from the stop or pause and not from the
        // work finishing by itself.
        EXPECT_GE(hides, 1);
        done.complete(true);
        ASSERT_TRUE(settle(id));
    }
}

TEST_F(OwnedCursorRelease, NoCurrentRunChangesNothing)
{
    const QUuid id = newConversation();
    const QUuid owner = QUuid::createUuid();
    EXPECT_FALSE(ownedcursor::hide(*workspace, workspace->sessions().shownContext(), owner, [this] { ++hides; }));
    turns->stop();
    EXPECT_EQ(hides, 0);
    (void)id;
}

}  // namespace
