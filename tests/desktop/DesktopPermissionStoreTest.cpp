/*
 * Checks how DesktopPermissionStore holds a coroutine until its permission is granted, declined,
 * cancelled or redirected. Fixture feeds the store grants and refusals and logs its prompts, while
 * time moves only when a test advances the manual clock. waitFor runs one require call and records
 * in a Wait how it ended. Tests launch or change something, call settle so that queued work runs,
 * and then read the Wait and the store's pending list.
 */
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "desktop/DesktopPermissionStore.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// A store over permissions the test grants, polled on a manual clock.
struct Fixture {
    ManualClock clock;
    QSet<int> granted;
    QList<DesktopPermission> prompts;
    std::optional<QString> refusal;
    // Declared last: it is built after the members its operations read and destroyed before them.
    DesktopPermissionStore store;

    Fixture() : store(operations()) {}

    DesktopPermissionStore::Operations operations()
    {
        DesktopPermissionStore::Operations ops;
        // The operations capture this and read the members when called, so a test grants or
        // refuses by changing them later. A copied Fixture would still answer from the original.
        ops.granted = [this](DesktopPermission p) { return granted.contains(int(p)); };
        ops.request = [this](DesktopPermission p) { prompts.append(p); };
        ops.refusal = [this](DesktopPermission) { return refusal; };
        return ops;
    }
};

// One run's wait, observed from outside.
struct Wait {
    bool done = false;
    int waits = 0;
    QString error;
    std::function<void()> check;
    CancellationToken token;
};

// The coroutine keeps a reference to the store and a pointer to the Wait, so both must outlive it.
QCoro::Task<> waitFor(DesktopPermissionStore& store, DesktopPermission permission, Wait* wait)
{
    try {
        co_await store.require(
            permission, QStringLiteral("探针"), [wait] { ++wait->waits; },
            [wait] {
                // Read anew at each call, so a test can set check after the wait has begun;
                // throwing from it ends the wait.
                if (wait->check)
                    wait->check();
            },
            wait->token);
        wait->error = QStringLiteral("ok");
    } catch (const UserFacingError& error) {
        wait->error = error.message();
    } catch (const TurnRedirected&) {
        wait->error = QStringLiteral("redirected");
    } catch (const Cancelled&) {
        wait->error = QStringLiteral("cancelled");
    }
    // Reached after a normal return and after each exception caught above; another kind of
    // exception would leave done false.
    wait->done = true;
}

void settle()
{
    // Several rounds, since handling one event may queue the next. The manual clock stays where it
    // is.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(DesktopPermissionStore, AGrantedPermissionReturnsAtOnceAndACancelledTaskFailsFirst)
{
    Fixture f;
    f.granted.insert(int(DesktopPermission::accessibility));
    Wait wait;
    async::launch(waitFor(f.store, DesktopPermission::accessibility, &wait));
    settle();
    EXPECT_EQ(wait.error, QStringLiteral("ok"));
    EXPECT_EQ(wait.waits, 0);
    EXPECT_TRUE(f.store.pending().isEmpty());

    // The permission is still granted here, so this passes only if the token is checked before the
    // grant.
    Wait cancelled;
    cancelled.token.cancel();
    async::launch(waitFor(f.store, DesktopPermission::accessibility, &cancelled));
    settle();
    EXPECT_EQ(cancelled.error, QStringLiteral("cancelled"));
}

TEST(DesktopPermissionStore, AGrantEndsEveryWaitWithinOnePollAndADeclineOnlyItsOwn)
{
    Fixture f;
    Wait first, second, third;
    async::launch(waitFor(f.store, DesktopPermission::screen, &first));
    async::launch(waitFor(f.store, DesktopPermission::screen, &second));
    async::launch(waitFor(f.store, DesktopPermission::screen, &third));
    settle();
    ASSERT_EQ(f.store.pending().size(), 3);
    EXPECT_EQ(first.waits, 1);

    // Pending requests stand in the order they were launched, so index 1 is the second wait; the
    // other two go on.
    f.store.cancel(f.store.pending()[1]);
    settle();
    EXPECT_EQ(second.error, QStringLiteral("你已拒绝「为「探针」开启屏幕录制」，任务已停止。"));
    EXPECT_FALSE(first.done);

    f.granted.insert(int(DesktopPermission::screen));
    // The grant is noticed by polling: 499 is still too early, and one more makes the interval of
    // 500. Both remaining waits end in that same poll.
    f.clock.advance(499);
    settle();
    EXPECT_FALSE(first.done);
    f.clock.advance(1);
    settle();
    EXPECT_EQ(first.error, QStringLiteral("ok"));
    EXPECT_EQ(third.error, QStringLiteral("ok"));
    EXPECT_TRUE(f.store.pending().isEmpty());
}

TEST(DesktopPermissionStore, AStopEndsTheWaitAtOnceAndASteerAtTheNextPoll)
{
    Fixture f;
    Wait stopped, steered;
    async::launch(waitFor(f.store, DesktopPermission::accessibility, &stopped));
    async::launch(waitFor(f.store, DesktopPermission::accessibility, &steered));
    settle();
    // No clock advance follows, so the stop must wake the wait by itself.
    stopped.token.cancel();
    settle();
    EXPECT_EQ(stopped.error, QStringLiteral("cancelled"));
    EXPECT_EQ(f.store.pending().size(), 1);

    // Nothing happens until the next poll calls check, hence the advance by 500.
    steered.check = [] { throw TurnRedirected(); };
    f.clock.advance(500);
    settle();
    EXPECT_EQ(steered.error, QStringLiteral("redirected"));
    EXPECT_TRUE(f.store.pending().isEmpty());
    // The last wait to end must leave no timer behind.
    EXPECT_EQ(f.clock.pendingTimers(), 0);
}

TEST(DesktopPermissionStore, TheFirstAcceptPromptsLaterOnesOpenTheSettings)
{
    Fixture f;
    Wait one, two;
    QList<DesktopPermission> settings;
    auto open = [&](DesktopPermission p) { settings.append(p); };
    async::launch(waitFor(f.store, DesktopPermission::accessibility, &one));
    settle();
    f.store.beginAuthorization(f.store.pending()[0], open);
    EXPECT_TRUE(f.store.pending()[0].opening);
    // The same request accepted again: the prompt log keeps its one entry and the settings open
    // instead.
    f.store.beginAuthorization(f.store.pending()[0], open);
    EXPECT_EQ(f.prompts, QList<DesktopPermission>{DesktopPermission::accessibility});
    EXPECT_EQ(settings.size(), 1);

    async::launch(waitFor(f.store, DesktopPermission::accessibility, &two));
    settle();
    // Granted before the second request is accepted, so that accept neither opens the settings nor
    // marks the request as opening.
    f.granted.insert(int(DesktopPermission::accessibility));
    f.store.beginAuthorization(f.store.pending()[1], open);
    EXPECT_FALSE(f.store.pending()[1].opening);
    EXPECT_EQ(settings.size(), 1);

    // Declined and granted within one interval: the decline wins.
    f.store.cancel(f.store.pending()[0]);
    settle();
    EXPECT_TRUE(one.error.startsWith(QStringLiteral("你已拒绝")));
    // The declined wait ended without the clock; the other one sees the grant only at this poll.
    f.clock.advance(500);
    settle();
    EXPECT_EQ(two.error, QStringLiteral("ok"));
}

TEST(DesktopPermissionStore, APermissionTheSessionCannotGiveFailsAtOnce)
{
    Fixture f;
    // The refusal is reported word for word, and no wait begins: the waiting callback is not
    // called and nothing is pending.
    f.refusal = QStringLiteral("当前为 Wayland 会话，无法截取其他应用的窗口，请改用 X11 会话。");
    Wait wait;
    async::launch(waitFor(f.store, DesktopPermission::screen, &wait));
    settle();
    EXPECT_EQ(wait.error, *f.refusal);
    EXPECT_EQ(wait.waits, 0);
    EXPECT_TRUE(f.store.pending().isEmpty());
}

}  // namespace
