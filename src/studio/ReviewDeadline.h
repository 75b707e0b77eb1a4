#pragma once

#include "base/Async.h"
#include "base/CancellationToken.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/OneShotWait.h"
#include "provider/NetworkError.h"

#include <QCoroTask>
#include <algorithm>
#include <exception>
#include <functional>

// Runs one reviewing request against a fixed instant, so a slow reviewer
// never holds a finished turn past the review's budget.
namespace reviewdeadline {

template <typename T>
using Operation = std::function<QCoro::Task<T>(CancellationToken)>;

namespace detail {

template <typename T>
QCoro::Task<> deliver(OneShotWait<T> channel, Operation<T> operation, CancellationToken token)
{
    try {
        T value = co_await operation(token);
        if (token.isCancelled())
            channel.fail(std::make_exception_ptr(Cancelled()));
        else
            channel.complete(std::move(value));
    } catch (...) {
        channel.fail(std::current_exception());
    }
}

}  // namespace detail

// deadlineMs is an instant of Clock::current().continuousMs(), the clock that
// keeps counting while the computer sleeps. The operation's value or error,
// whichever comes first; at the deadline a NetworkError timedOut; Cancelled
// when caller is cancelled meanwhile. The operation's token is cancelled on
// every way out; the call does not wait for it to end.
template <typename T>
QCoro::Task<T> run(qint64 deadlineMs, Operation<T> operation, CancellationToken caller = CancellationToken::none())
{
    OneShotWait<T> channel;
    const CancellationToken operationToken = caller.child();
    Clock& clock = Clock::current();
    const qint64 wait = std::max<qint64>(0, deadlineMs - clock.continuousMs());
    const Clock::TimerId timer = clock.scheduleContinuous(wait, [channel]() mutable {
        channel.fail(std::make_exception_ptr(NetworkError(NetworkError::timedOut)));
    });
    async::launch(detail::deliver<T>(channel, std::move(operation), operationToken));

    std::exception_ptr error;
    std::optional<T> value;
    try {
        value.emplace(co_await channel.wait(caller));
    } catch (...) {
        error = std::current_exception();
    }
    operationToken.cancel();
    clock.cancel(timer);
    if (error)
        std::rethrow_exception(error);
    if (caller.isCancelled())
        throw Cancelled();
    co_return std::move(*value);
}

}  // namespace reviewdeadline
