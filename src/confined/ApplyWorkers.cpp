/*
 * Runs queued pieces on a few lazily started threads: tryRun() queues, work() is each thread's
 * loop, and wait() blocks until m_pending, guarded like the rest by m_lock, is zero.
 */
#include "confined/ApplyWorkers.h"

#include <system_error>
#include <utility>

ApplyWorkers::~ApplyWorkers()
{
    wait();
    {
        const std::lock_guard guard(m_lock);
        m_closing = true;
    }
    m_given.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool ApplyWorkers::tryRun(std::function<void()> run)
{
    std::unique_lock guard(m_lock);
    // Running pieces count too: with 4 running and 12 queued, the next is refused.
    if (m_pending >= kQueued)
        return false;
    if (m_idle == 0 && m_threads.size() < size_t(kThreads)) {
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Without another thread the ones there take it; with none, the caller runs it.
            if (m_threads.empty())
                return false;
        }
    }
    ++m_pending;
    m_queue.push_back(std::move(run));
    guard.unlock();
    m_given.notify_one();
    return true;
}

void ApplyWorkers::wait()
{
    std::unique_lock guard(m_lock);
    m_done.wait(guard, [this] { return m_pending == 0; });
}

void ApplyWorkers::work()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        ++m_idle;
        m_given.wait(guard, [this] { return !m_queue.empty() || m_closing; });
        --m_idle;
        // Woken with an empty queue means closing; queued pieces are still run first.
        if (m_queue.empty())
            return;
        std::function<void()> run = std::move(m_queue.front());
        m_queue.pop_front();
        guard.unlock();
        run();
        // Frees what the piece captured, outside the lock and before wait() can count it done.
        run = nullptr;
        guard.lock();
        if (--m_pending == 0)
            m_done.notify_all();
    }
}
