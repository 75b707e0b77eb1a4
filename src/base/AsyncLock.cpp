/*
 * Passes one lock along a queue of suspended coroutines. A free lock is taken without suspending;
 * otherwise the coroutine queues a waiter, which is later either granted the lock or cancelled,
 * not both. During a handover the locked flag stays set, so newcomers keep queueing. The guard
 * returned at the end gives the lock back.
 */
#include "base/AsyncLock.h"

#include "base/Errors.h"
#include "base/MainThread.h"

#include <algorithm>

AsyncLock::Guard& AsyncLock::Guard::operator=(Guard&& other) noexcept
{
    // Without this check, a guard moved onto itself would give up its lock.
    if (this != &other) {
        release();
        m_lock = std::exchange(other.m_lock, nullptr);
    }
    return *this;
}

void AsyncLock::Guard::release()
{
    // The pointer is cleared first, so a second release does nothing.
    if (auto* lock = std::exchange(m_lock, nullptr))
        lock->release();
}

AsyncLock::Guard AsyncLock::tryAcquire()
{
    if (m_locked || !m_waiters.empty())
        return {};
    m_locked = true;
    return Guard(this);
}

void AsyncLock::release()
{
    while (!m_waiters.empty()) {
        auto next = m_waiters.front();
        m_waiters.pop_front();
        if (next->cancelled)
            continue;
        // Ownership moves to the waiter now; nobody can slip in before it runs.
        next->granted = true;
        next->cancelRegistration.reset();
        resumeSoon(next->handle);
        return;
    }
    // Reached only when no waiter is left to take over.
    m_locked = false;
}

void AsyncLock::cancelWaiter(const std::shared_ptr<Waiter>& waiter)
{
    // A waiter already granted keeps its grant; await_resume deals with a cancellation that comes
    // after it.
    if (waiter->granted || waiter->cancelled)
        return;
    waiter->cancelled = true;
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
    resumeSoon(waiter->handle);
}

bool AsyncLock::Awaiter::await_ready()
{
    // Ready without the lock: with no waiter and no acquisition noted, await_resume throws
    // Cancelled.
    if (m_token.isCancelled())
        return true;
    if (!m_lock->m_locked && m_lock->m_waiters.empty()) {
        m_lock->m_locked = true;
        m_acquiredAtOnce = true;
        return true;
    }
    return false;
}

void AsyncLock::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_waiter = std::make_shared<Waiter>();
    m_waiter->handle = handle;
    m_lock->m_waiters.push_back(m_waiter);
    // The token's callback holds the waiter weakly, because the waiter owns the registration and a
    // strong reference would form a cycle.
    std::weak_ptr<Waiter> weak = m_waiter;
    AsyncLock* lock = m_lock;
    m_waiter->cancelRegistration = m_token.onCancel([lock, weak] {
        if (auto waiter = weak.lock())
            lock->cancelWaiter(waiter);
    });
}

AsyncLock::Guard AsyncLock::Awaiter::await_resume()
{
    if (m_acquiredAtOnce)
        return Guard(m_lock);
    if (m_waiter && m_waiter->granted) {
        // No guard exists yet at this point, so throwing without the release would leave the lock
        // held for good.
        if (m_token.isCancelled()) {
            // Handed over, but cancelled before it could run: pass it on.
            m_lock->release();
            throw Cancelled();
        }
        return Guard(m_lock);
    }
    throw Cancelled();
}
