#include "agent/calls/UIAutomationLock.h"

#include "base/Errors.h"

UIAutomationLock& UIAutomationLock::shared()
{
    static UIAutomationLock lock;
    return lock;
}

QCoro::Task<AsyncLock::Guard> UIAutomationLock::acquire(std::optional<QUuid> owner, std::function<void()> waiting,
                                                        CancellationToken token)
{
    if (token.isCancelled())
        throw Cancelled();
    AsyncLock::Guard guard = m_lock.tryAcquire();
    if (!guard.owns()) {
        if (waiting)
            waiting();
        guard = co_await m_lock.acquire(token);
    }
    if (owner != m_lastOwner) {
        if (onOwnerChanged)
            onOwnerChanged();
        m_lastOwner = owner;
    }
    co_return guard;
}

QCoro::Task<AsyncLock::Guard> UIAutomationLock::reserve(CancellationToken token)
{
    if (token.isCancelled())
        throw Cancelled();
    co_return co_await m_lock.acquire(token);
}

QCoro::Task<> UIAutomationLock::detachChrome(QUuid run)
{
    if (chromeOwner != run)
        co_return;
    AsyncLock::Guard guard = co_await acquire(run, {}, CancellationToken::none());
    if (chromeOwner != run)
        co_return;
    chromeOwner.reset();
    if (chromeDetacher)
        co_await chromeDetacher();
}
