/*
 * Hands out one turn at a time across the process, in the order asked. ask() takes a free turn at
 * once or joins the queue; the caller then awaits given() or blocks in wait(). Ending or
 * destroying a turn passes it to the front of the queue, or withdraws a place still waiting. One
 * lock guards the queue and each place's holds flag.
 */
#include "confined/ApplyTurn.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

struct ApplyTurn::Place {
    QPromise<void> turn;
    QFuture<void> future = turn.future();
    bool holds = false;
};

namespace {

struct Queue {
    std::mutex lock;
    std::condition_variable given;
    bool held = false;
    std::deque<std::shared_ptr<ApplyTurn::Place>> waiting;
};

Queue& queue()
{
    static Queue one;
    return one;
}

// With the queue's lock held.
void give(Queue& q, ApplyTurn::Place& place)
{
    q.held = true;
    place.holds = true;
    // Finishing the promise resumes those awaiting given(); the notify below wakes all threads in
    // wait(), as they share one condition and each checks its own place.
    place.turn.finish();
    q.given.notify_all();
}

}  // namespace

ApplyTurn::ApplyTurn(std::shared_ptr<Place> place) : m_place(std::move(place)) {}

ApplyTurn& ApplyTurn::operator=(ApplyTurn&& other) noexcept
{
    if (this != &other) {
        // The turn held until now must end first, or the queue would stay held with no owner left
        // to pass it on.
        end();
        m_place = std::move(other.m_place);
    }
    return *this;
}

ApplyTurn::~ApplyTurn()
{
    end();
}

ApplyTurn ApplyTurn::ask()
{
    auto place = std::make_shared<Place>();
    place->turn.start();
    Queue& q = queue();
    const std::lock_guard guard(q.lock);
    if (!q.held && q.waiting.empty())
        give(q, *place);
    else
        q.waiting.push_back(place);
    return ApplyTurn(std::move(place));
}

ApplyTurn ApplyTurn::wait()
{
    ApplyTurn turn = ask();
    Queue& q = queue();
    std::unique_lock guard(q.lock);
    q.given.wait(guard, [&] { return turn.m_place->holds; });
    return turn;
}

int ApplyTurn::waiting()
{
    Queue& q = queue();
    const std::lock_guard guard(q.lock);
    return int(q.waiting.size());
}

QCoro::Task<> ApplyTurn::given() const
{
    if (m_place)
        co_await QFuture<void>(m_place->future);
}

bool ApplyTurn::held() const
{
    if (!m_place)
        return false;
    const std::lock_guard guard(queue().lock);
    return m_place->holds;
}

void ApplyTurn::end()
{
    if (!m_place)
        return;
    // Emptied first, so a later end(), such as the destructor's, does nothing.
    const std::shared_ptr<Place> place = std::exchange(m_place, {});
    Queue& q = queue();
    const std::lock_guard guard(q.lock);
    if (!place->holds) {
        std::erase(q.waiting, place);
        return;
    }
    place->holds = false;
    // Freed and handed on under the same lock, so a new ask() cannot get ahead of the front place.
    q.held = false;
    if (!q.waiting.empty()) {
        const std::shared_ptr<Place> next = q.waiting.front();
        q.waiting.pop_front();
        give(q, *next);
    }
}
