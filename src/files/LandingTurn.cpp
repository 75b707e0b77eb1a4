#include "files/LandingTurn.h"

#include <QCoroTimer>

#include <chrono>
#include <semaphore>

namespace landingturn {

namespace {

// A semaphore, not a mutex: a coroutine may give the turn back on another thread than took it.
std::binary_semaphore& turn()
{
    static std::binary_semaphore shared(1);
    return shared;
}

}  // namespace

Held& Held::operator=(Held&& other) noexcept
{
    if (this != &other) {
        giveBack();
        m_held = std::exchange(other.m_held, false);
    }
    return *this;
}

void Held::giveBack()
{
    if (std::exchange(m_held, false))
        turn().release();
}

Held take()
{
    turn().acquire();
    return Held(true);
}

QCoro::Task<Held> wait(CancellationToken cancellation)
{
    while (!turn().try_acquire()) {
        cancellation.throwIfCancelled();
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    co_return Held(true);
}

}  // namespace landingturn
