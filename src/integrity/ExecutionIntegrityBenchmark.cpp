/*
 * Puts two small fixed tasks to a model, one answered in text and one through a tool call, and
 * reports whether each passed, when output began and how long both took. run() starts the probes
 * and a timer as two children that share a Race, and the first outcome settles it. Both children
 * are then cancelled and awaited before the result or the failure goes to the caller.
 */
#include "integrity/ExecutionIntegrityBenchmark.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/OneShotWait.h"
#include "base/Text.h"
#include "provider/ModelAPI.h"
#include "trace/InlineThinkParser.h"

#include <QJsonDocument>
#include <memory>

namespace ExecutionIntegrityBenchmark {

namespace {

const QString timeoutMessage = QStringLiteral("体检超过 30 秒，已停止。超时本身不能说明模型能力下降。");

// Uses the monotonic clock, so a change of the wall clock cannot distort a duration.
double secondsSince(qint64 startMs)
{
    return double(Clock::current().monotonicMs() - startMs) / 1000.0;
}

// Runs one request. The tool flag selects the prompt, whether a tool is offered and which rule
// decides the pass.
QCoro::Task<Probe> probe(ModelChoice choice, QString key, std::optional<ModelSession> session, bool tool,
                         CancellationToken token)
{
    const ReasoningPreferences preferences = choice.automaticPreferences(ReasoningPreferences{}, ReasoningEffort::low);
    const qint64 start = Clock::current().monotonicMs();
    // Shared because each callback holds its own copy of mark, and all copies must see the same
    // first time.
    auto firstOutput = std::make_shared<std::optional<double>>();
    auto mark = [firstOutput, start] {
        if (!*firstOutput)
            *firstOutput = secondsSince(start);
    };

    ModelTurn turn;
    turn.connection = choice.connection;
    turn.key = key;
    turn.model = choice.model;
    turn.messages = QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                           {QStringLiteral("content"), tool ? toolPrompt() : logicPrompt()}}};
    if (tool)
        turn.tools = QJsonArray{probeTool()};
    turn.preferences = preferences;

    // No audit: probe replies join no run's receipt.
    TurnCallbacks callbacks;
    // Empty narration or reasoning does not count as output; any other progress does.
    callbacks.onProgress = [mark](const ReplyProgress& progress) {
        if (const auto* narration = progress.as<ReplyProgress::Narration>(); narration && narration->text.isEmpty())
            return;
        if (const auto* reasoning = progress.as<ReplyProgress::Reasoning>(); reasoning && reasoning->text.isEmpty())
            return;
        mark();
    };
    callbacks.onText = [mark](const QString& text) {
        if (!text.isEmpty())
            mark();
    };

    const QJsonObject reply = co_await ModelAPI::complete(turn, callbacks, token, session);
    // Covers a reply whose tool calls brought no earlier progress or text: the arrival of the
    // whole reply then counts as the first output.
    if (reply.contains(QStringLiteral("tool_calls")))
        mark();

    const QJsonValue content = reply.value(QStringLiteral("content"));
    // Inline thinking is split off first, since the comparison below accepts nothing but the bare
    // number. Content that is not a string is treated as empty.
    const QString answer =
        text::trimmed(InlineThinkParser::split(content.isString() ? content.toString() : QString()).answer);
    Probe result;
    if (tool) {
        result.passed = validCall(reply);
    } else {
        const QJsonValue calls = reply.value(QStringLiteral("tool_calls"));
        // "51" passes, "The answer is 51" does not. A right answer that comes with a tool call
        // fails as well, because the prompt forbids tools.
        result.passed = answer == QStringLiteral("51") && (!calls.isArray() || calls.toArray().isEmpty());
    }
    result.receipt = ExecutionIntegrityReceipt::make(choice, preferences, reply);
    result.firstOutput = *firstOutput;
    co_return result;
}

QCoro::Task<Report> probes(ModelChoice choice, QString key, std::optional<ModelSession> session, CancellationToken token)
{
    const qint64 start = Clock::current().monotonicMs();
    Report report;
    report.logic = co_await probe(choice, key, session, false, token);
    // Keeps the second request from starting once the caller has cancelled.
    token.throwIfCancelled();
    try {
        report.tools = co_await probe(choice, key, session, true, token);
    } catch (...) {
        // A cancellation must surface as such, not be reworded as an unfinished tool probe.
        token.throwIfCancelled();
        // The finished logic result would be lost with the report, so the error text carries it.
        throw WorkspaceError(QStringLiteral("代码逻辑探针") +
                             (report.logic.passed ? QStringLiteral("通过") : QStringLiteral("未通过")) +
                             QStringLiteral("。工具探针未完成。") + async::describe(std::current_exception()));
    }
    report.elapsed = secondsSince(start);
    co_return report;
}

// What the two children share: the first outcome and the count of ended children.
struct Race {
    OneShotWait<Report> first;
    OneShotWait<bool> bothEnded;
    int ended = 0;

    // Each child calls this once as its last step, after success or failure, so the count reaches
    // 2 exactly once.
    void end()
    {
        if (++ended == 2)
            bothEnded.complete(true);
    }
};

QCoro::Task<> probeChild(std::shared_ptr<Race> race, ModelChoice choice, QString key,
                         std::optional<ModelSession> session, CancellationToken token)
{
    try {
        race->first.complete(co_await probes(std::move(choice), std::move(key), std::move(session), token));
    } catch (...) {
        // The child is launched on its own, so its exception is handed to run() through the race.
        race->first.fail(std::current_exception());
    }
    race->end();
}

QCoro::Task<> timerChild(std::shared_ptr<Race> race, std::chrono::milliseconds timeout, CancellationToken token)
{
    try {
        // If the sleep ends before the probes have settled the race, the timeout becomes the
        // failure that run() throws.
        co_await async::sleepContinuous(timeout, token);
        race->first.fail(std::make_exception_ptr(WorkspaceError(timeoutMessage)));
    } catch (...) {
        race->first.fail(std::current_exception());
    }
    race->end();
}

}  // namespace

// Picks the status with the higher enum value, so the result depends on the order of the
// enumerators. On a tie both are the same.
ExecutionIntegrityReceipt::Status Report::status() const
{
    const auto a = logic.receipt.representative().status();
    const auto b = tools.receipt.representative().status();
    return int(a) >= int(b) ? a : b;
}

// The expected output is 51. values holds 1 to 11, but the loop stops before the last element and
// sums 1 to 10, which is 55; Python 3 rounds 4.5 to the even 4, and 55 - 4 = 51. Including the 11
// would give 62, and rounding up to 5 would give 50.
QString logicPrompt()
{
    return QStringList{
        QStringLiteral("不运行工具，按 Python 3 的规则计算以下代码。只返回打印的整数，不要解释。"),
        QStringLiteral("values = list(range(1, 12))"),
        QStringLiteral("total = 0"),
        QStringLiteral("for i in range(len(values) - 1):"),
        QStringLiteral("    total += values[i]"),
        QStringLiteral("fee = round(4.5)"),
        QStringLiteral("print(total - fee)"),
    }.join(QLatin1Char('\n'));
}

// 29 × 2 − 7 = 58 − 7 = 51, the number validCall() expects. A change to the sum here must be
// matched there.
QString toolPrompt()
{
    return QStringLiteral("计算 29 \u00D7 2 \u2212 7。只调用一次 record_probe_result，answer 为结果整数，不输出文字。");
}

// The schema allows one required integer and nothing else; validCall() holds the reply to the same
// shape and tool name.
QJsonObject probeTool()
{
    const QJsonObject parameters{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{{QStringLiteral("answer"), QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")}}}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("answer")}},
        {QStringLiteral("additionalProperties"), false},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), QStringLiteral("record_probe_result")},
                                                 {QStringLiteral("description"), QStringLiteral("Record one integer. No side effects.")},
                                                 {QStringLiteral("parameters"), parameters}}},
    };
}

bool validCall(const QJsonObject& reply)
{
    const QJsonValue calls = reply.value(QStringLiteral("tool_calls"));
    // Exactly one call is accepted, so a repeated call fails even when both carry the right
    // answer.
    if (!calls.isArray() || calls.toArray().size() != 1 || !calls.toArray().first().isObject())
        return false;
    const QJsonObject call = calls.toArray().first().toObject();
    if (call.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("function")))
        return false;
    const QJsonValue id = call.value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        return false;
    const QJsonValue function = call.value(QStringLiteral("function"));
    if (!function.isObject())
        return false;
    const QJsonObject named = function.toObject();
    if (named.value(QStringLiteral("name")) != QJsonValue(QStringLiteral("record_probe_result")) ||
        !named.value(QStringLiteral("arguments")).isString())
        return false;
    // The arguments arrive as JSON text inside a string and need a second parse. The size test
    // rejects additional keys.
    QJsonParseError error{};
    const QJsonDocument arguments = QJsonDocument::fromJson(named.value(QStringLiteral("arguments")).toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !arguments.isObject() || arguments.object().size() != 1)
        return false;
    const QJsonValue answer = arguments.object().value(QStringLiteral("answer"));
    // Qt reports every JSON number as a double, so 51 and 51.0 both pass, while the string "51"
    // fails.
    return answer.isDouble() && answer.toDouble() == 51.0;
}

QCoro::Task<Report> run(ModelChoice choice, QString key, std::optional<ModelSession> session,
                        std::chrono::milliseconds timeout, CancellationToken token)
{
    // Shared ownership keeps the race alive for both launched children, whichever ends last.
    auto race = std::make_shared<Race>();
    const CancellationToken probeToken = token.child();
    const CancellationToken timerToken = token.child();
    async::launch(probeChild(race, std::move(choice), std::move(key), std::move(session), probeToken));
    async::launch(timerChild(race, timeout, timerToken));

    // The failure is stored instead of handled in place, because co_await is not allowed inside a
    // catch handler and the cleanup below must run on both paths.
    std::optional<Report> report;
    std::exception_ptr failure;
    try {
        report = co_await race->first.wait();
    } catch (...) {
        failure = std::current_exception();
    }
    probeToken.cancel();
    timerToken.cancel();
    // Waits for the loser too, so neither child is still at work when run() returns.
    co_await race->bothEnded.wait();
    if (failure)
        std::rethrow_exception(failure);
    // Without a failure the wait returned a value, so report is set here.
    co_return *report;
}

}  // namespace ExecutionIntegrityBenchmark
