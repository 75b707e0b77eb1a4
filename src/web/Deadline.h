#pragma once

#include "base/Async.h"
#include "base/CancellationToken.h"
#include "base/Clock.h"
#include "base/OneShotWait.h"

#include <QCoroTask>
#include <exception>
#include <functional>
#include <memory>

// A race of work against a sleep on Clock::current(): the first to finish
// decides. When the sleep wins, the work's token is cancelled and timeout()
// is thrown; cancelling token cancels the work and throws Cancelled.
template <typename T>
QCoro::Task<T> withDeadline(std::function<QCoro::Task<T>(CancellationToken)> work, qint64 ms,
                            std::function<std::exception_ptr()> timeout, CancellationToken token)
{
    token.throwIfCancelled();
    const CancellationToken inner = token.child();
    OneShotWait<T> outcome;
    auto runner = [](std::function<QCoro::Task<T>(CancellationToken)> work, CancellationToken inner,
                     OneShotWait<T> outcome) -> QCoro::Task<> {
        try {
            T value = co_await work(inner);
            outcome.complete(std::move(value));
        } catch (...) {
            outcome.fail(std::current_exception());
        }
    };
    async::launch(runner(std::move(work), inner, outcome));
    Clock& clock = Clock::current();
    const Clock::TimerId timer = clock.schedule(ms, [outcome, inner, timeout]() mutable {
        if (outcome.fail(timeout()))
            inner.cancel();
    });
    std::exception_ptr error;
    std::optional<T> value;
    try {
        value.emplace(co_await outcome.wait(token));
    } catch (...) {
        error = std::current_exception();
    }
    clock.cancel(timer);
    inner.cancel();
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*value);
}
