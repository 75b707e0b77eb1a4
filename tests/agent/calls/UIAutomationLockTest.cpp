// The app-wide interface lock: first come, first served; a stopped waiter
// leaves the queue; a new owner drops the last inspection's controls.
#include "agent/calls/UIAutomationLock.h"

#include "base/Async.h"
#include "base/Errors.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QCoro::Task<> holdThenRelease(UIAutomationLock& lock, QUuid owner, QStringList& log, QString name,
                              CancellationToken token, int yields)
{
    try {
        AsyncLock::Guard guard = co_await lock.acquire(owner, [&log, name] { log.append(name + QStringLiteral(" waits")); }, token);
        log.append(name + QStringLiteral(" holds"));
        for (int i = 0; i < yields; ++i)
            co_await async::yield();
        log.append(name + QStringLiteral(" releases"));
    } catch (const Cancelled&) {
        log.append(name + QStringLiteral(" stopped"));
    }
}

QCoro::Task<> all(UIAutomationLock& lock, QStringList& log, CancellationToken& stopB)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    auto ta = holdThenRelease(lock, a, log, QStringLiteral("a"), CancellationToken::none(), 3);
    auto tb = holdThenRelease(lock, b, log, QStringLiteral("b"), stopB, 1);
    auto tc = holdThenRelease(lock, c, log, QStringLiteral("c"), CancellationToken::none(), 1);
    stopB.cancel();
    co_await ta;
    co_await tb;
    co_await tc;
}

}  // namespace

TEST(UIAutomationLockTest, FirstComeFirstServedAndAStoppedWaiterNeverHolds)
{
    UIAutomationLock lock;
    int ownerChanges = 0;
    lock.onOwnerChanged = [&] { ++ownerChanges; };
    QStringList log;
    CancellationToken stopB;
    async::runBlocking(all(lock, log, stopB));
    EXPECT_EQ(log, (QStringList{QStringLiteral("a holds"), QStringLiteral("b waits"), QStringLiteral("c waits"),
                                QStringLiteral("b stopped"), QStringLiteral("a releases"), QStringLiteral("c holds"),
                                QStringLiteral("c releases")}));
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(ownerChanges, 2);  // a, then c
}

namespace {

QCoro::Task<> detachLogged(UIAutomationLock& lock, QUuid chrome, QStringList& log)
{
    co_await lock.detachChrome(chrome);
    log.append(QStringLiteral("detached"));
}

QCoro::Task<> detachWhileHeld(UIAutomationLock& lock, QUuid owner, QUuid chrome, QStringList& log)
{
    AsyncLock::Guard held = co_await lock.acquire(owner, {}, CancellationToken::none());
    auto detach = detachLogged(lock, chrome, log);
    co_await async::yield();
    log.append(QStringLiteral("holder releases"));
    held.release();
    co_await std::move(detach);
}

}  // namespace

TEST(UIAutomationLockTest, DetachingChromeWaitsForTheHolderAndKeepsTheOwnersControls)
{
    UIAutomationLock lock;
    int ownerChanges = 0;
    lock.onOwnerChanged = [&] { ++ownerChanges; };
    int detaches = 0;
    lock.chromeDetacher = [&]() -> QCoro::Task<> {
        ++detaches;
        co_return;
    };
    const QUuid owner = QUuid::createUuid(), other = QUuid::createUuid();
    lock.chromeOwner = other;
    QStringList log;
    async::runBlocking(detachWhileHeld(lock, owner, other, log));
    EXPECT_EQ(log, (QStringList{QStringLiteral("holder releases"), QStringLiteral("detached")}));
    EXPECT_EQ(detaches, 1);
    EXPECT_FALSE(lock.chromeOwner);
    // The detach reserved the lock: the holder's run is still the last owner.
    EXPECT_EQ(lock.lastOwner(), owner);
    EXPECT_EQ(ownerChanges, 1);

    async::runBlocking(lock.detachChrome(owner));
    EXPECT_EQ(detaches, 1);
    EXPECT_FALSE(lock.held());
}
