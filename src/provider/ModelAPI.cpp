#include "provider/ModelAPI.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "provider/ConnectionError.h"
#include "trace/InlineThinkParser.h"
#include "provider/ModelChoice.h"
#include "provider/ModelGatewayRecovery.h"
#include "provider/NativeReasoningResponses.h"
#include "provider/NetworkError.h"
#include "provider/OfficialEngineRunner.h"
#include "provider/ReasoningPreferenceRejection.h"

#include <QJsonDocument>

namespace {

enum class Recovery { none, drop, length, rejection, other };

bool usesResponses(const ModelTurn& turn)
{
    if (turn.connection.protocolOverride)
        return *turn.connection.protocolOverride == ConnectionProtocol::responses;
    return turn.connection.chatProvider() == ChatProvider::openAI &&
        ((!turn.tools.isEmpty() && turn.model.startsWith(QStringLiteral("gpt-6"))) || turn.model.contains(QStringLiteral("-codex")));
}

bool hadReasoning(const QJsonObject& reply)
{
    if (reply.value(QStringLiteral("had_reasoning")).toBool())
        return true;
    const QJsonValue reasoning = reply.value(QStringLiteral("reasoning_content"));
    if (reasoning.isString() && !reasoning.toString().isEmpty())
        return true;
    const QJsonValue content = reply.value(QStringLiteral("content"));
    return content.isString() && InlineThinkParser::split(content.toString()).thought.has_value();
}

QCoro::Task<QJsonObject> engineTurn(OfficialCLIEngine engine, ModelTurn turn, TurnCallbacks callbacks, CancellationToken token)
{
    if (callbacks.waitForResume)
        co_await callbacks.waitForResume();
    auto runner = ModelAPI::officialEngineRunner();
    if (!runner)
        throw WorkspaceError(QStringLiteral("请先检查本机引擎与官方登录状态。"));
    QJsonObject reply = co_await runner->complete(engine, turn.model, turn.messages, turn.tools, turn.preferences, callbacks, token);
    if (!reply.contains(QStringLiteral("returned_model"))) {
        reply.insert(QStringLiteral("returned_model"), turn.model);
        reply.insert(QStringLiteral("model_source"), QStringLiteral("cli_argument"));
    }
    reply.insert(QStringLiteral("did_fallback_effort"), false);
    if (callbacks.audit)
        callbacks.audit(ModelChoice{turn.connection, turn.model}, turn.preferences, reply);
    co_return reply;
}

}  // namespace

QCoro::Task<QJsonObject> ModelAPI::complete(ModelTurn turn, TurnCallbacks callbacks, CancellationToken token,
                                            std::optional<ModelSession> requestedSession)
{
    if (auto engine = turn.connection.cliEngine())
        co_return co_await engineTurn(*engine, turn, callbacks, token);

    const bool heavy = turn.preferences.effort == ReasoningEffort::high || turn.preferences.effort == ReasoningEffort::maximum;
    const ModelSession session = requestedSession ? *requestedSession : heavy ? ModelSession::extended() : ModelSession::standard();
    const ModelChoice choice{turn.connection, turn.model};
    ReasoningPreferences current = turn.preferences;
    QJsonArray messages = turn.messages;
    bool effortFallbackUsed = false;
    bool lengthRecoveryUsed = false;
    bool dropRetryUsed = false;
    ModelGatewayRecovery recovery(callbacks.onGatewayRetry, callbacks.waitForResume);

    for (;;) {
        std::optional<QJsonObject> reply;
        std::exception_ptr failure;
        try {
            const QJsonObject fields = choice.requestFields(current);
            const bool responses = usesResponses(turn);
            const QStringList path = responses ? QStringList{QStringLiteral("responses")}
                                               : QStringList{QStringLiteral("chat"), QStringLiteral("completions")};
            QNetworkRequest request = ModelAPI::request(turn.connection, turn.key, path);
            request.setTransferTimeout(session.requestTimeoutMs);
            request.setRawHeader("Content-Type", "application/json");
            if (responses) {
                reply = co_await NativeReasoningResponses::complete(request, session, &recovery, turn.model, messages, turn.tools, fields,
                                                                    callbacks, token);
            } else {
                QJsonObject body{{QStringLiteral("model"), turn.model},
                                 {QStringLiteral("messages"), messages},
                                 {QStringLiteral("stream"), bool(callbacks.onText)}};
                for (auto it = fields.begin(); it != fields.end(); ++it)
                    body.insert(it.key(), it.value());
                if (!turn.tools.isEmpty())
                    body.insert(QStringLiteral("tools"), turn.tools);
                if (callbacks.onText) {
                    request.setRawHeader("Accept", "text/event-stream, application/json");
                    reply = co_await streamed(session, request, QJsonDocument(body).toJson(QJsonDocument::Compact), recovery, current,
                                              callbacks, token);
                    if (!reply) {
                        token.throwIfCancelled();
                        body.insert(QStringLiteral("stream"), false);
                        request.setRawHeader("Accept", "application/json");
                    }
                }
                if (!reply) {
                    const QJsonObject whole = co_await perform(session, request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
                                                               &recovery, current, token);
                    QJsonObject plain = message(whole, current);
                    token.throwIfCancelled();
                    if (callbacks.waitForResume)
                        co_await callbacks.waitForResume();
                    if (plain.value(QStringLiteral("reasoning_content")).isString())
                        callbacks.progress(ReplyProgress::reasoning(plain.value(QStringLiteral("reasoning_content")).toString()));
                    const QJsonValue content = plain.value(QStringLiteral("content"));
                    if (content.isString() && !content.toString().isEmpty() && callbacks.onText)
                        callbacks.onText(content.toString());
                    reply = plain;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }

        if (reply) {
            const bool fellBack = effortFallbackUsed || current.effort != turn.preferences.effort ||
                current.suppressAutomaticThinking != turn.preferences.suppressAutomaticThinking;
            reply->insert(QStringLiteral("did_fallback_effort"), fellBack);
            reply->insert(QStringLiteral("had_reasoning"), hadReasoning(*reply));
            if (callbacks.audit)
                callbacks.audit(choice, turn.preferences, *reply);
            co_return *reply;
        }

        Recovery kind = Recovery::other;
        std::exception_ptr dropUnderlying;
        std::optional<ReasoningPreferenceRejection> rejection;
        try {
            std::rethrow_exception(failure);
        } catch (const RecoverableThinkingDrop& drop) {
            kind = Recovery::drop;
            dropUnderlying = drop.underlying();
        } catch (const ThinkingLengthLimit&) {
            kind = Recovery::length;
        } catch (const ReasoningPreferenceRejection& refused) {
            kind = Recovery::rejection;
            rejection = refused;
        } catch (...) {
        }

        switch (kind) {
        case Recovery::drop:
            token.throwIfCancelled();
            if (dropRetryUsed)
                std::rethrow_exception(dropUnderlying);
            callbacks.progress(ReplyProgress::reasoning(QString()));
            if (callbacks.onText)
                callbacks.onText(QString());
            co_await async::sleep(std::chrono::milliseconds(800), token);
            current = choice.preferencesAfterThinkingLimit(current);
            messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                        {QStringLiteral("content"),
                                         QStringLiteral("连接曾因长思考超时中断，请跳过冗长推导，立即发起所需工具调用或给出结果。")}});
            dropRetryUsed = true;
            token.throwIfCancelled();
            if (callbacks.waitForResume)
                co_await callbacks.waitForResume();
            continue;
        case Recovery::length:
            if ((turn.preferences.effort != ReasoningEffort::automatic && !turn.preferences.selectedAutomatically.value_or(false)) ||
                lengthRecoveryUsed)
                throw ConnectionError::outputLengthLimit();
            if (!effortFallbackUsed)
                current = choice.preferencesAfterThinkingLimit(turn.preferences);
            messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                        {QStringLiteral("content"), QStringLiteral("请跳过冗长推导，直接给出最终结果或发起工具调用。")}});
            callbacks.progress(ReplyProgress::reasoning(QString()));
            if (callbacks.onText)
                callbacks.onText(QString());
            lengthRecoveryUsed = true;
            token.throwIfCancelled();
            if (callbacks.waitForResume)
                co_await callbacks.waitForResume();
            continue;
        case Recovery::rejection:
            if (current.selectedAutomatically.value_or(false) && rejection->permitsAutomaticFallback() && !effortFallbackUsed) {
                current = ReasoningPreferences{ReasoningEffort::automatic, turn.preferences.fastMode, std::nullopt, false};
                effortFallbackUsed = true;
                token.throwIfCancelled();
                if (callbacks.waitForResume)
                    co_await callbacks.waitForResume();
                continue;
            }
            throw *rejection;
        case Recovery::none:
        case Recovery::other: break;
        }

        token.throwIfCancelled();
        try {
            std::rethrow_exception(failure);
        } catch (const NetworkError& error) {
            if (error.code() != NetworkError::timedOut)
                throw;
            const qint64 elapsed = Clock::current().monotonicMs() - recovery.attemptStartedMs();
            throw ConnectionError::modelTimedOut(elapsed >= session.resourceTimeoutMs);
        }
    }
}
