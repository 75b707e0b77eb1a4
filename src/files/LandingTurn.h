#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>

#include <utility>

// One card-less landing at a time in the process: a confined run's layer from
// its look to its last rename, a file tool's card-less change from its
// judgement to its write. Each then judges the working folders as the ones
// before it left them, so no repository can be split between them.
namespace landingturn {

// The turn while it lives; given back by any thread.
class Held {
public:
    Held() = default;
    Held(Held&& other) noexcept : m_held(std::exchange(other.m_held, false)) {}
    Held& operator=(Held&& other) noexcept;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { giveBack(); }

private:
    friend Held take();
    friend QCoro::Task<Held> wait(CancellationToken);
    explicit Held(bool held) : m_held(held) {}
    void giveBack();
    bool m_held = false;
};

// Waits on this thread (a layer's apply, off the main thread).
Held take();

// Waits without holding the thread it runs on (the main thread's file tools);
// a token cancelled meanwhile throws Cancelled.
QCoro::Task<Held> wait(CancellationToken cancellation = CancellationToken::none());

}  // namespace landingturn
