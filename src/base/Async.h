#pragma once

#include "base/CancellationToken.h"
#include "base/Clock.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace async {

// Waits ms on Clock::current(); a cancelled token cuts the sleep short with Cancelled.
class SleepAwaiter {
public:
    SleepAwaiter(qint64 ms, CancellationToken token, bool continuous = false)
        : m_ms(ms), m_token(std::move(token)), m_continuous(continuous) {}
    bool await_ready() const noexcept { return m_token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume();

private:
    struct State;
    qint64 m_ms;
    CancellationToken m_token;
    bool m_continuous = false;
    std::shared_ptr<State> m_state;
};

inline SleepAwaiter sleep(std::chrono::milliseconds duration, const CancellationToken& token = CancellationToken::none())
{
    return SleepAwaiter(duration.count(), token);
}

// Like sleep, on the clock that keeps counting while the computer sleeps.
inline SleepAwaiter sleepContinuous(std::chrono::milliseconds duration, const CancellationToken& token = CancellationToken::none())
{
    return SleepAwaiter(duration.count(), token, true);
}

// Lets the event loop run once before going on.
struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}
};
inline YieldAwaiter yield() { return {}; }

using ErrorReporter = std::function<void(const QString& message, std::exception_ptr error)>;

void reportEscapedError(std::exception_ptr error, const ErrorReporter& reporter = {});
// The one text a failure shows: a user-facing message as it is, a file or system
// error by the system's reason, anything else "未知错误。"; empty for no failure.
QString describe(std::exception_ptr error);

namespace detail {
QCoro::Task<> guarded(QCoro::Task<> task, ErrorReporter reporter);
}

// Starts a task nobody awaits. An exception that escapes it goes to the
// reporter instead of being dropped. The task keeps running to its end.
inline void launch(QCoro::Task<> task, ErrorReporter reporter = {})
{
    detail::guarded(std::move(task), std::move(reporter));
}

// Runs task to its end with a nested event loop and rethrows its exception.
// For tests and command-line modes only: never on the app's main loop.
template <typename T>
T runBlocking(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper());
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runBlocking(QCoro::Task<> task)
{
    std::exception_ptr error;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper());
    if (error)
        std::rethrow_exception(error);
}

}  // namespace async
