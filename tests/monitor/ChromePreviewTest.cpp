/*
 * Checks that chromepreview::fetch goes by whatever finishes first, the request or the time-out.
 * Each test launches the fetch through a small helper, moves a hand-driven clock and looks at the
 * outcome between the steps. A failed or late request gives nullopt, while an empty text still
 * counts as an answer.
 */
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/OneShotWait.h"
#include "monitor/ChromePreview.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Runs fetch as a task of its own, so the test can move the clock meanwhile.
struct Fetch {
    // The outer optional says whether fetch has returned, the inner one is its result: empty
    // outside means still waiting, empty inside means no answer.
    std::optional<std::optional<QString>> outcome;

    // The task writes its result through self, so this object must live until the fetch has ended.
    void start(qint64 timeoutMs, chromepreview::Request request)
    {
        async::launch([](Fetch* self, qint64 timeoutMs, chromepreview::Request request) -> QCoro::Task<> {
            self->outcome = co_await chromepreview::fetch(timeoutMs, std::move(request));
        }(this, timeoutMs, std::move(request)));
    }
};

void pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(ChromePreview, TheFirstToFinishDecides)
{
    struct Row {
        const char* name;
        std::function<QCoro::Task<QString>(CancellationToken)> request;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        {"AnswerAtOnce", [](CancellationToken) -> QCoro::Task<QString> { co_return QStringLiteral("{\"title\":\"x\"}"); },
         QStringLiteral("{\"title\":\"x\"}")},
        {"EmptyTextIsAnAnswer", [](CancellationToken) -> QCoro::Task<QString> { co_return QString(); }, QString()},
        {"FailureAtOnce",
         [](CancellationToken) -> QCoro::Task<QString> {
             // The co_return after it is never reached but makes the lambda a coroutine, so the
             // error travels inside the task instead of leaving the call itself.
             throw WorkspaceError(QStringLiteral("没有收到 Chrome 的有效响应。"));
             co_return QString();
         },
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ManualClock clock;
        Fetch fetch;
        fetch.start(1800, row.request);
        pump();
        ASSERT_TRUE(fetch.outcome.has_value());  // without waiting for the timer
        EXPECT_EQ(*fetch.outcome, row.expected);
        clock.advance(1800);  // the timer runs out on a finished request
        pump();
        EXPECT_EQ(*fetch.outcome, row.expected);
    }
}

TEST(ChromePreview, ASlowRequestGivesNothingAtTheTimeOutAndIsCancelled)
{
    ManualClock clock;
    // Completed only after the time-out, so until then the request can end only through its token.
    OneShotWait<QString> late;
    bool cancelled = false;
    Fetch fetch;
    fetch.start(1800, [&](CancellationToken token) -> QCoro::Task<QString> {
        try {
            co_return co_await late.wait(token);
        } catch (const Cancelled&) {
            cancelled = true;
            throw;
        }
    });
    pump();
    clock.advance(1799);
    pump();
    EXPECT_FALSE(fetch.outcome.has_value());
    clock.advance(1);
    pump();
    ASSERT_TRUE(fetch.outcome.has_value());
    EXPECT_EQ(*fetch.outcome, std::nullopt);
    EXPECT_TRUE(cancelled);
    // An answer after the time-out never reaches the caller.
    late.complete(QStringLiteral("late"));
    pump();
    EXPECT_EQ(*fetch.outcome, std::nullopt);
}

}  // namespace
