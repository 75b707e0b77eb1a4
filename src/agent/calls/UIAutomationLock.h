#pragma once

#include "base/AsyncLock.h"
#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QUuid>
#include <functional>
#include <optional>

// The app-wide lock of user-interface automation: at most one browser,
// Chrome or desktop tool call runs at a time in the whole app. Waiters are
// served first come, first served; a stopped waiter leaves the queue and never
// holds the lock. Main thread only.
class UIAutomationLock {
public:
    static UIAutomationLock& shared();

    UIAutomationLock() = default;
    UIAutomationLock(const UIAutomationLock&) = delete;
    UIAutomationLock& operator=(const UIAutomationLock&) = delete;

    // Takes the lock without owner bookkeeping: a run's controls stay valid.
    // waiting runs once before the caller queues; throws Cancelled when token
    // is cancelled first, holding nothing.
    QCoro::Task<AsyncLock::Guard> reserve(std::function<void()> waiting, CancellationToken token);

    // Takes the lock for owner (a run id). When it is held by someone else,
    // waiting runs once before the caller joins the queue. Throws Cancelled
    // when token is cancelled first, holding nothing.
    QCoro::Task<AsyncLock::Guard> acquire(std::optional<QUuid> owner, std::function<void()> waiting,
                                          CancellationToken token);

    // reserve with nothing to run while queued (the Chrome frame task).
    QCoro::Task<AsyncLock::Guard> reserve(CancellationToken token);

    bool held() const { return m_lock.isLocked(); }
    int waiterCount() const { return m_lock.waiterCount(); }
    const std::optional<QUuid>& lastOwner() const { return m_lastOwner; }

    // The run that attached Chrome.
    std::optional<QUuid> chromeOwner;

    // Runs when the lock passes to an owner other than the last one: the
    // desktop tools drop the controls their last window inspection listed.
    std::function<void()> onOwnerChanged;
    // Detaches the Chrome tab plugin; none until the Chrome tools are wired.
    std::function<QCoro::Task<>()> chromeDetacher;

    // Under the lock: detaches Chrome when run holds the Chrome side.
    QCoro::Task<> detachChrome(QUuid run);

private:
    AsyncLock m_lock;
    std::optional<QUuid> m_lastOwner;
};
