/*
 * Holds the suspending half of the coroutine helpers and the last stop for their errors. A sleeper
 * is woken by its timer or by cancellation, whichever comes first, and learns on resuming which
 * way to go on. An exception that leaves a launched task is caught in the wrapper around it,
 * turned into one text and given to the caller's reporter, or to the default one on stderr.
 */
#include "base/Async.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "base/MainThread.h"

#include <cstdio>
#include <cstring>
#include <system_error>

namespace async {

// The callbacks hold this weakly, so one that fires after the awaiter is gone does nothing. The
// done flag lets just one of them resume the coroutine.
struct SleepAwaiter::State {
    std::coroutine_handle<> handle;
    Clock::TimerId timer = 0;
    bool done = false;
    CancellationToken::Registration cancelRegistration;
};

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_state = std::make_shared<State>();
    m_state->handle = handle;
    std::weak_ptr<State> weak = m_state;
    Clock& clock = Clock::current();
    auto fire = [weak] {
        // The local strong reference keeps the state alive while the resumed coroutine may destroy
        // the awaiter.
        auto state = weak.lock();
        if (!state || state->done)
            return;
        state->done = true;
        state->cancelRegistration.reset();
        state->handle.resume();
    };
    m_state->timer = m_continuous ? clock.scheduleContinuous(m_ms, std::move(fire)) : clock.schedule(m_ms, std::move(fire));
    // Registered after the timer is set, so the callback has a timer to cancel. The clock is held
    // by reference and must outlive the wait.
    m_state->cancelRegistration = m_token.onCancel([weak, &clock] {
        auto state = weak.lock();
        if (!state || state->done)
            return;
        state->done = true;
        clock.cancel(state->timer);
        resumeSoon(state->handle);
    });
}

void SleepAwaiter::await_resume()
{
    // There is no state if the token was cancelled before the sleep began, as await_ready then
    // skips the suspension. A token cancelled after the timer fired still throws.
    if (m_state)
        m_state->cancelRegistration.reset();
    if (m_token.isCancelled())
        throw Cancelled();
}

void YieldAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    resumeSoon(handle);
}

namespace {
ErrorReporter& defaultReporter()
{
    static ErrorReporter reporter = [](const QString& message, std::exception_ptr) {
        std::fprintf(stderr, "Tamsel: unhandled task error: %s\n", message.toUtf8().constData());
    };
    return reporter;
}
}  // namespace

QString describe(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        // Rethrowing lets the handlers sort the error by type. The specific ones must stand before
        // std::exception, which would take system errors too.
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const JsonDecodeError& e) {
        return e.message();
    } catch (const FileError& e) {
        return e.reason();
    } catch (const std::system_error& e) {
        // In these two categories the code is an errno value, so the system's own text fits.
        if (e.code().category() == std::generic_category() || e.code().category() == std::system_category())
            return QString::fromLocal8Bit(std::strerror(e.code().value()));
        return QString::fromLocal8Bit(e.what());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误。");
    }
}

void reportEscapedError(std::exception_ptr error, const ErrorReporter& reporter)
{
    const QString message = describe(error);
    if (reporter)
        reporter(message, error);
    else if (defaultReporter())
        defaultReporter()(message, error);
}

namespace detail {
QCoro::Task<> guarded(QCoro::Task<> task, ErrorReporter reporter)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportEscapedError(std::current_exception(), reporter);
    }
}
}  // namespace detail

}  // namespace async
