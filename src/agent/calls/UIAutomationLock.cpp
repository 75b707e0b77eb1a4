/*
 * Hands out one shared asynchronous lock through the guard it returns. acquire adds owner tracking
 * on top of reserve, and detachChrome waits its turn through reserve as well.
 */
#include "agent/calls/UIAutomationLock.h"

#include "base/Errors.h"

UIAutomationLock& UIAutomationLock::shared()
{
    static UIAutomationLock lock;
    return lock;
}

QCoro::Task<AsyncLock::Guard> UIAutomationLock::reserve(std::function<void()> waiting, CancellationToken token)
{
    if (token.isCancelled())
        throw Cancelled();
    // Trying first means the waiting callback runs only when the caller really has to queue.
    AsyncLock::Guard guard = m_lock.tryAcquire();
    if (!guard.owns()) {
        if (waiting)
            waiting();
        guard = co_await m_lock.acquire(token);
    }
    co_return guard;
}

QCoro::Task<AsyncLock::Guard> UIAutomationLock::acquire(std::optional<QUuid> owner, std::function<void()> waiting,
                                                        CancellationToken token)
{
    AsyncLock::Guard guard = co_await reserve(std::move(waiting), std::move(token));
    // Compared after the wait, so it sees an owner recorded while this caller was queued. The
    // first run id also differs from the initial empty value and triggers the callback.
    if (owner != m_lastOwner) {
        if (onOwnerChanged)
            onOwnerChanged();
        m_lastOwner = owner;
    }
    co_return guard;
}

QCoro::Task<AsyncLock::Guard> UIAutomationLock::reserve(CancellationToken token)
{
    co_return co_await reserve({}, std::move(token));
}

QCoro::Task<> UIAutomationLock::detachChrome(QUuid run)
{
    // reserve, not acquire: the last owner and its controls stay as they are.
    AsyncLock::Guard guard = co_await reserve({}, CancellationToken::none());
    // Checked under the lock, since Chrome may have passed to another run during the wait.
    if (chromeOwner != run)
        co_return;
    chromeOwner.reset();
    if (chromeDetacher)
        co_await chromeDetacher();
}
