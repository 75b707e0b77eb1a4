#pragma once

#include "base/CancellationToken.h"

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

// A first-in-first-out lock for coroutines on the main thread. release() hands
// the lock straight to the next waiter; a cancelled waiter leaves the queue
// and never holds the lock.
class AsyncLock {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool granted = false;
        bool cancelled = false;
        CancellationToken::Registration cancelRegistration;
    };

public:
    // Held lock; releases on destruction.
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncLock* lock) : m_lock(lock) {}
        Guard(Guard&& other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release();
        bool owns() const { return m_lock != nullptr; }

    private:
        AsyncLock* m_lock = nullptr;
    };

    class Awaiter {
    public:
        Awaiter(AsyncLock* lock, CancellationToken token) : m_lock(lock), m_token(std::move(token)) {}
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        Guard await_resume();  // throws Cancelled

    private:
        AsyncLock* m_lock;
        CancellationToken m_token;
        std::shared_ptr<Waiter> m_waiter;
        bool m_acquiredAtOnce = false;
    };

    AsyncLock() = default;
    AsyncLock(const AsyncLock&) = delete;
    AsyncLock& operator=(const AsyncLock&) = delete;

    // co_await lock.acquire(token) -> Guard
    Awaiter acquire(const CancellationToken& token = CancellationToken::none()) { return Awaiter(this, token); }
    // Takes the lock only when it is free and nobody waits.
    Guard tryAcquire();

    bool isLocked() const { return m_locked; }
    int waiterCount() const { return int(m_waiters.size()); }

private:
    void release();
    void cancelWaiter(const std::shared_ptr<Waiter>& waiter);

    bool m_locked = false;
    std::deque<std::shared_ptr<Waiter>> m_waiters;
};
