/*
 * Races a request against a timer and a stop token and hands back the answer that comes first.
 * fetch shares one slot among the three, ask fills it from the request, and a failed request
 * counts as no answer.
 */
#include "monitor/ChromePreview.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/OneShotWait.h"

namespace chromepreview {

namespace {

QCoro::Task<> ask(Request request, CancellationToken token, OneShotWait<std::optional<QString>> slot)
{
    std::optional<QString> outcome;
    try {
        outcome = co_await request(token);
    } catch (...) {
        outcome.reset();
    }
    slot.complete(std::move(outcome));  // dropped when the timer answered first
}

}  // namespace

Request screenshot(std::shared_ptr<const ChromeTabPlugin> plugin)
{
    return [plugin](CancellationToken token) {
        return plugin->request(QStringLiteral("screenshot"),
                               {{QStringLiteral("annotate"), QStringLiteral("false")}, {QStringLiteral("show"), QStringLiteral("false")}},
                               std::move(token));
    };
}

QCoro::Task<std::optional<QString>> fetch(qint64 timeoutMs, Request request, CancellationToken stop)
{
    OneShotWait<std::optional<QString>> slot;
    CancellationToken token;
    // The slot is filled before the token is cancelled, so a request that ends at once on
    // cancellation cannot answer first.
    const auto end = [slot, token]() mutable {
        slot.complete(std::nullopt);
        token.cancel();
    };
    const CancellationToken::Registration stopped = stop.onCancel(end);
    // With stop already cancelled, fetch returns here and the request is not launched.
    if (stop.isCancelled())
        co_return std::nullopt;
    async::launch(ask(std::move(request), token, slot));
    Clock::current().schedule(timeoutMs, end);
    co_return co_await slot.wait();
}

}  // namespace chromepreview
