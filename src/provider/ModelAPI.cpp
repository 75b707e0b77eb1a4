/*
 * Runs one model turn, either through a local engine runner or as an HTTP request, and lists the
 * models a connection offers. A turn is a loop: each pass builds a request from the current
 * reasoning settings and messages, sends it as a Responses call, a streamed chat completion or a
 * plain one, and ends with a reply or a failure. Certain failures change the settings or messages
 * and start another pass; the others reach the caller as exceptions. Streamed and plain answers
 * are brought to the same message shape, and progress and text go out through the turn's
 * callbacks. The engine runner and the vision check sit in process-wide slots that have to be
 * filled before a turn can use them.
 */
#include "provider/ModelAPI.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "provider/ChatCompletionStream.h"
#include "provider/ConnectionError.h"
#include "provider/HttpTransfer.h"
#include "provider/ModelChoice.h"
#include "provider/ModelEventStream.h"
#include "provider/ModelGatewayRecovery.h"
#include "provider/NativeReasoningResponses.h"
#include "provider/NetworkError.h"
#include "provider/OfficialEngineRunner.h"
#include "provider/ReasoningPreferenceRejection.h"
#include "provider/RequestBody.h"
#include "trace/InlineThinkParser.h"

#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace {

// What a failed pass allows. The kind is noted in a catch handler and acted on after it, because
// C++ forbids co_await inside a handler and the recoveries have to wait.
enum class Recovery { none, drop, length, rejection, other };

// An explicit protocol on the connection decides alone. Otherwise only the openAI provider can use
// Responses: a "gpt-6" model when the turn has tools, a "-codex" model with or without them. So
// "gpt-6" without tools goes to chat completions.
bool usesResponses(const ModelTurn& turn)
{
    if (turn.connection.protocolOverride)
        return *turn.connection.protocolOverride == ConnectionProtocol::responses;
    return turn.connection.chatProvider() == ChatProvider::openAI &&
        ((!turn.tools.isEmpty() && turn.model.startsWith(QStringLiteral("gpt-6"))) || turn.model.contains(QStringLiteral("-codex")));
}

// Looks in three places, as reasoning may arrive as a flag, as its own field or inline in the
// content. A false flag does not settle it; the other two are still tried.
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

// Takes its arguments by value, so they live in the coroutine's frame across the waits. The runner
// is fetched after the resume wait, so one set in the meantime is the one used.
QCoro::Task<QJsonObject> engineTurn(OfficialCLIEngine engine, ModelTurn turn, TurnCallbacks callbacks, CancellationToken token)
{
    if (callbacks.waitForResume)
        co_await callbacks.waitForResume();
    auto runner = ModelAPI::officialEngineRunner();
    if (!runner)
        throw WorkspaceError(QStringLiteral("请先检查本机引擎与官方登录状态。"));
    QJsonObject reply = co_await runner->complete(engine, turn.model, turn.messages, turn.tools, turn.preferences, callbacks, token);
    // When the runner names no model, the requested one is filled in, and model_source records
    // that it came from the command's argument and not from the answer.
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
    // An engine turn leaves here, so none of the retries below apply to it.
    if (auto engine = turn.connection.cliEngine())
        co_return co_await engineTurn(*engine, turn, callbacks, token);

    // High and maximum effort get the extended session, unless the caller brought a session of its
    // own, which wins.
    const bool heavy = turn.preferences.effort == ReasoningEffort::high || turn.preferences.effort == ReasoningEffort::maximum;
    const ModelSession session = requestedSession ? *requestedSession : heavy ? ModelSession::extended() : ModelSession::standard();
    const ModelChoice choice{turn.connection, turn.model};
    // The settings and messages that retries may alter are copies. turn.preferences stays as
    // requested, since the fallback flag and the audit compare with or report the original.
    ReasoningPreferences current = turn.preferences;
    QJsonArray messages = turn.messages;
    // Each recovery sets its flag before it continues and is refused the next time, so the loop
    // makes at most four passes: the first and one for each kind. Resends inside a pass are not
    // counted here.
    bool effortFallbackUsed = false;
    bool lengthRecoveryUsed = false;
    bool dropRetryUsed = false;
    // Lives outside the loop, so one object serves all passes of this turn.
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
            // Replaces the 60 seconds that request() sets with the session's own limit.
            request.setTransferTimeout(session.requestTimeoutMs);
            request.setRawHeader("Content-Type", "application/json");
            if (responses) {
                reply = co_await NativeReasoningResponses::complete(request, session, &recovery, turn.model, messages, turn.tools, fields,
                                                                    callbacks, token);
            } else {
                // Streaming is asked for only when somebody listens for text.
                QJsonObject body{{QStringLiteral("model"), turn.model},
                                 {QStringLiteral("messages"), messages},
                                 {QStringLiteral("stream"), bool(callbacks.onText)}};
                // Inserted after the basic keys, so a choice field of the same name replaces them.
                // The tools come later still and win over both.
                for (auto it = fields.begin(); it != fields.end(); ++it)
                    body.insert(it.key(), it.value());
                if (!turn.tools.isEmpty())
                    body.insert(QStringLiteral("tools"), turn.tools);
                if (callbacks.onText) {
                    request.setRawHeader("Accept", "text/event-stream, application/json");
                    const QByteArray payload = co_await requestbody::compact(body);
                    // The token may have been cancelled while the body was being serialized, so it
                    // is looked at again before anything is sent.
                    token.throwIfCancelled();
                    reply = co_await streamed(session, request, payload, recovery, current, callbacks, token);
                    // An empty result means that the server refused streaming as such. The same
                    // body then goes out once more with stream set to false, within this pass and
                    // without using up a recovery.
                    if (!reply) {
                        token.throwIfCancelled();
                        body.insert(QStringLiteral("stream"), false);
                        request.setRawHeader("Accept", "application/json");
                    }
                }
                if (!reply) {
                    const QByteArray payload = co_await requestbody::compact(body);
                    token.throwIfCancelled();
                    const QJsonObject whole = co_await perform(session, request, "POST", payload,
                                                               &recovery, current, token);
                    QJsonObject plain = message(whole, current);
                    token.throwIfCancelled();
                    // A paused turn is held here, before its reply reaches the callbacks.
                    // Reasoning is then reported ahead of the text, the order in which a model
                    // produces them.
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
            // Compares with the requested settings as well as the flag, because the drop and
            // length recoveries lower the effort or suppress thinking without setting
            // effortFallbackUsed.
            const bool fellBack = effortFallbackUsed || current.effort != turn.preferences.effort ||
                current.suppressAutomaticThinking != turn.preferences.suppressAutomaticThinking;
            reply->insert(QStringLiteral("did_fallback_effort"), fellBack);
            // Computed anew over the finished reply, so that inline thinking in the content counts
            // too; message() looks at reasoning_content alone.
            reply->insert(QStringLiteral("had_reasoning"), hadReasoning(*reply));
            if (callbacks.audit)
                callbacks.audit(choice, turn.preferences, *reply);
            co_return *reply;
        }

        Recovery kind = Recovery::other;
        std::exception_ptr dropUnderlying;
        std::optional<ReasoningPreferenceRejection> rejection;
        // Rethrown only to learn its type. What the recovery needs is copied out, as the caught
        // object is not to be relied on after its handler.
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
        // The connection broke while the model was still thinking. A second such break gives the
        // caller the original error, not the wrapper that streamed() put around it.
        case Recovery::drop:
            token.throwIfCancelled();
            if (dropRetryUsed)
                std::rethrow_exception(dropUnderlying);
            // Empty reasoning and text wipe what the failed pass has already shown; otherwise the
            // next pass would appear to follow on from it.
            callbacks.progress(ReplyProgress::reasoning(QString()));
            if (callbacks.onText)
                callbacks.onText(QString());
            // The short pause ends early when the token is cancelled. After it the turn continues
            // with reduced thinking and a system message asking the model to be brief.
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
            // Only an effort that was automatic or selected automatically may be lowered. With an
            // effort the user fixed, or on a second time, the limit is reported as an error. An
            // unset selectedAutomatically counts as false.
            if ((turn.preferences.effort != ReasoningEffort::automatic && !turn.preferences.selectedAutomatically.value_or(false)) ||
                lengthRecoveryUsed)
                throw ConnectionError::outputLengthLimit();
            // Derived from the turn's original settings, unless a rejection has already replaced
            // them: going back to the originals would send the refused effort again.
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
            // The server refused the reasoning setting. Falling back to automatic effort is
            // allowed once, and only for a setting that was selected automatically and a refusal
            // that permits it; the fast mode is carried over.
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

        // A cancelled turn ends as Cancelled, whatever error the cancellation caused on the way.
        token.throwIfCancelled();
        try {
            std::rethrow_exception(failure);
        } catch (const NetworkError& error) {
            if (error.code() != NetworkError::timedOut)
                throw;
            // Tells the two time-outs apart by the age of the last attempt. If the session allowed
            // 600,000 ms in total, a failure after 120,000 ms passes false, and one after 600,000
            // ms passes true.
            const qint64 elapsed = Clock::current().monotonicMs() - recovery.attemptStartedMs();
            throw ConnectionError::modelTimedOut(elapsed >= session.resourceTimeoutMs);
        }
    }
}

namespace {

// Returns a reference to a function-local static, so setter and getter share one slot, and it is
// built on first use whatever the order in which other statics are initialized.
std::shared_ptr<OfficialEngineRunner>& runnerSlot()
{
    static std::shared_ptr<OfficialEngineRunner> runner;
    return runner;
}

ModelAPI::VisionRejection& visionSlot()
{
    static ModelAPI::VisionRejection check;
    return check;
}

// Covers Unicode's control category, which includes line breaks and tabs. A line break would end a
// header's line early.
bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace

void ModelAPI::setOfficialEngineRunner(std::shared_ptr<OfficialEngineRunner> runner)
{
    runnerSlot() = std::move(runner);
}

// Returns a copy of the pointer, so a turn in progress keeps its runner alive when another one is
// set meanwhile.
std::shared_ptr<OfficialEngineRunner> ModelAPI::officialEngineRunner()
{
    return runnerSlot();
}

void ModelAPI::setVisionRejection(VisionRejection check)
{
    visionSlot() = std::move(check);
}

// Without a check in place, no body counts as a vision refusal.
std::optional<QString> ModelAPI::visionRejection(const QByteArray& body, int status)
{
    return visionSlot() ? visionSlot()(body, status) : std::nullopt;
}

// Accepts https to a host, http to this machine only, and the engine addresses. The scheme is
// required, so a bare host name throws.
QUrl ModelAPI::baseURL(const QString& text)
{
    const QString trimmed = text::trimmed(text);
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw ConnectionError::invalidURL();
    // The key travels in a header, so a user name or password in the address is refused. A query
    // or fragment is refused too, because request() extends the path.
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
        throw ConnectionError::invalidURL();
    // Must come before the scheme tests, which would turn an engine address away. The result is
    // rebuilt from the engine, so different spellings give the same URL.
    if (auto engine = officialengine::fromAddress(trimmed))
        return QUrl(officialengine::address(*engine));
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme == QStringLiteral("https"))
        return url;
    if (scheme == QStringLiteral("http") &&
        (host == QStringLiteral("localhost") || host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") ||
         host == QStringLiteral("[::1]")))
        return url;
    throw ConnectionError::invalidURL();
}

QNetworkRequest ModelAPI::request(const APIConnection& connection, const QString& key, const QStringList& path)
{
    QUrl url = baseURL(connection.baseURL);
    // An engine address is a valid base but has no HTTP endpoint to send to.
    if (url.scheme().toLower() == QStringLiteral("tamsel-cli"))
        throw ConnectionError::invalidURL();
    // The path is kept in encoded form throughout. The base "/v1" or "/v1/" with "chat" and
    // "completions" gives "/v1/chat/completions", and an empty base path gives
    // "/chat/completions".
    QString urlPath = url.path(QUrl::FullyEncoded);
    for (const QString& component : path) {
        if (!urlPath.endsWith(QLatin1Char('/')))
            urlPath += QLatin1Char('/');
        // Encoding each component keeps it a single segment: "a/b" becomes "a%2Fb".
        urlPath += QString::fromLatin1(QUrl::toPercentEncoding(component));
    }
    // Tolerant mode reads the %XX sequences as escapes. Decoded mode would take the percent signs
    // literally and encode them a second time.
    url.setPath(urlPath, QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(60'000);
    request.setRawHeader("Accept", "application/json");
    if (url.host().toLower() == anthropicHost) {
        if (path == QStringList{QStringLiteral("models")})
            request.setRawHeader("anthropic-version", "2023-06-01");
        if (connection.anthropicWorkspaceID) {
            const QString workspace = text::trimmed(*connection.anthropicWorkspaceID);
            // A blank workspace, or one with control characters, is left out silently; the request
            // still goes out.
            if (!workspace.isEmpty() && !hasControlCharacter(workspace))
                request.setRawHeader("anthropic-workspace-id", workspace.toUtf8());
        }
    }
    // With no key there is no Authorization header at all, rather than a Bearer without a value.
    if (!key.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    return request;
}

// An engine reports its models through an inspection and must be ready; other connections are
// asked over HTTP. The HTTP listing gets no recovery object, so it opens a single transfer.
QCoro::Task<QStringList> ModelAPI::models(APIConnection connection, QString key, CancellationToken token)
{
    if (auto engine = connection.cliEngine()) {
        auto runner = officialEngineRunner();
        if (!runner)
            throw WorkspaceError(QStringLiteral("请先检查本机引擎与官方登录状态。"));
        const EngineInstallation installation = co_await runner->inspect(*engine);
        if (!installation.ready)
            throw WorkspaceError(QStringLiteral("请先检查本机引擎与官方登录状态。"));
        co_return installation.models;
    }
    const QNetworkRequest listing = request(connection, key, {QStringLiteral("models")});
    const QJsonObject reply =
        co_await perform(ModelSession::standard(), listing, "GET", QByteArray(), nullptr, ReasoningPreferences{}, token);
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isArray())
        throw ConnectionError::invalidResponse();
    // The list is taken strictly in shape but leniently in ids: an element that is no object fails
    // the whole listing, while one without a string id is skipped and a repeated id is kept once.
    QSet<QString> seen;
    QStringList ids;
    for (const QJsonValue& element : data.toArray()) {
        if (!element.isObject())
            throw ConnectionError::invalidResponse();
        const QJsonValue id = element.toObject().value(QStringLiteral("id"));
        if (id.isString() && !seen.contains(id.toString())) {
            seen.insert(id.toString());
            ids.append(id.toString());
        }
    }
    // Sorts by code point. QString's own order compares UTF-16 units, which puts characters above
    // U+FFFF, stored as surrogates, before those from U+E000 to U+FFFF. Upper case comes before
    // lower case: "B" before "a".
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    co_return ids;
}

// Turns a whole chat-completions answer into the message of its first choice, with fields taken
// over from the outer object. It throws when the answer is a refusal, an error or badly formed.
QJsonObject ModelAPI::message(const QJsonObject& reply, const ReasoningPreferences& preferences)
{
    // Asked first and without a status, as the body alone is judged here. A refusal would
    // otherwise end as a general error that complete() cannot recover from.
    if (auto refusal = preferences.rejection(reply, std::nullopt))
        throw *refusal;
    const QJsonValue choicesValue = reply.value(QStringLiteral("choices"));
    if (!choicesValue.isArray() || choicesValue.toArray().isEmpty()) {
        // An error in a successful answer is the service's.
        const QString said = ConnectionError::bodyMessage(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        if (reply.contains(QStringLiteral("error")) && !said.isEmpty())
            throw WorkspaceError(QStringLiteral("模型服务返回了错误。") + ConnectionError::serviceSaid(said));
        throw ConnectionError::invalidResponse();
    }
    const QJsonArray choices = choicesValue.toArray();
    // A malformed choice further back fails the reply too, although only the first one is used.
    for (const QJsonValue& choice : choices)
        if (!choice.isObject())
            throw ConnectionError::invalidResponse();
    const QJsonObject first = choices.first().toObject();
    const QJsonValue messageValue = first.value(QStringLiteral("message"));
    if (!messageValue.isObject())
        throw ConnectionError::invalidResponse();
    QJsonObject message = messageValue.toObject();

    // Afterwards reasoning_content is either what the extractor found or absent, so a null or
    // other leftover value does not reach later code.
    if (auto reasoning = ChatCompletionStream::extractReasoningFragment(message))
        message.insert(QStringLiteral("reasoning_content"), *reasoning);
    else
        message.remove(QStringLiteral("reasoning_content"));

    std::optional<QString> finishReason;
    if (first.value(QStringLiteral("finish_reason")).isString())
        finishReason = first.value(QStringLiteral("finish_reason")).toString();
    // Has to run before validate(), so that a reply cut off during its thinking surfaces as
    // ThinkingLengthLimit, which complete() may retry.
    if (finishReason == QStringLiteral("length")) {
        const QJsonValue calls = message.value(QStringLiteral("tool_calls"));
        const QJsonValue content = message.value(QStringLiteral("content"));
        // Missing, null and empty tool calls all mean none. A value of another type does not, and
        // leaves the judgement to validate().
        const bool noCalls = calls.isUndefined() || calls.isNull() || (calls.isArray() && calls.toArray().isEmpty());
        const bool textContent = content.isUndefined() || content.isNull() || content.isString();
        if (noCalls && textContent) {
            std::optional<QString> reasoning;
            if (message.value(QStringLiteral("reasoning_content")).isString())
                reasoning = message.value(QStringLiteral("reasoning_content")).toString();
            if (onlyThinking(content.isString() ? content.toString() : QString(), reasoning))
                throw ThinkingLengthLimit();
        }
    }
    ChatCompletionStream::validate(finishReason);

    // The name comes only from the outer object. A returned_model or model_source inside the
    // message itself is removed, so it cannot pass for the service's report.
    const QJsonValue model = reply.value(QStringLiteral("model"));
    if (model.isString())
        message.insert(QStringLiteral("returned_model"), model.toString());
    else
        message.remove(QStringLiteral("returned_model"));
    message.remove(QStringLiteral("model_source"));
    const QJsonValue reasoning = message.value(QStringLiteral("reasoning_content"));
    message.insert(QStringLiteral("had_reasoning"), reasoning.isString() && !reasoning.toString().isEmpty());
    const QJsonValue tier = reply.value(QStringLiteral("service_tier"));
    if (tier.isString())
        message.insert(QStringLiteral("service_tier"), tier.toString());
    return message;
}

// Decides whether an error body refuses streaming itself, in which case a plain request is worth
// sending. It needs both a reference to streaming and a refusal.
bool ModelAPI::rejectsStream(const QByteArray& body)
{
    const QString raw = QString::fromUtf8(body);
    // The raw body stands in until a better text is found: the error object's message, then the
    // top-level message, then an error given as a plain string.
    QString messageText = raw;
    std::optional<QJsonObject> errorObject;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonValue error = object.value(QStringLiteral("error"));
        const QJsonValue topMessage = object.value(QStringLiteral("message"));
        if (error.isObject()) {
            errorObject = error.toObject();
            const QJsonValue inner = errorObject->value(QStringLiteral("message"));
            if (inner.isString())
                messageText = inner.toString();
            else if (topMessage.isString())
                messageText = topMessage.toString();
        } else if (topMessage.isString()) {
            messageText = topMessage.toString();
        } else if (error.isString()) {
            messageText = error.toString();
        }
    }
    const QString lower = messageText.toLower();
    std::optional<QString> param;
    QString code;
    if (errorObject) {
        if (errorObject->value(QStringLiteral("param")).isString())
            param = errorObject->value(QStringLiteral("param")).toString().toLower();
        if (errorObject->value(QStringLiteral("code")).isString())
            code = errorObject->value(QStringLiteral("code")).toString().toLower();
    }
    // Matched against the lower-cased message. "Stream must be false" names streaming and contains
    // "must be false", so it counts as a refusal.
    auto refuses = [&] {
        for (const char* phrase : {"not supported", "does not support", "not support", "unsupported", "must be false",
                                   "must be set to false", "only supports non-stream", "unrecognized", "unknown parameter",
                                   "is disabled", "not allowed", "不支持", "只支持非流式"})
            if (lower.contains(QString::fromUtf8(phrase)))
                return true;
        return false;
    };
    // With no parameter named, the message itself has to speak of streaming; "temperature is not
    // supported" gives false.
    if (!param) {
        if (!lower.contains(QStringLiteral("stream")) && !lower.contains(QStringLiteral("流式")))
            return false;
        return refuses();
    }
    // A named parameter outweighs the wording. "stream_options" is a different parameter, so it
    // gives false even when the message mentions streaming.
    if (*param != QStringLiteral("stream"))
        return false;
    if (code == QStringLiteral("unsupported_parameter") || code == QStringLiteral("unsupported_value") ||
        code == QStringLiteral("unknown_parameter"))
        return true;
    return refuses();
}

// Whether the output held thought but no answer. An unclosed block is enough by itself; otherwise
// the separate reasoning must be non-blank. With no text and no reasoning the result is false, so
// an empty reply is not taken for thinking.
bool ModelAPI::onlyThinking(const QString& text, const std::optional<QString>& reasoning)
{
    const InlineThinkParser::Result split = InlineThinkParser::split(text);
    if (!text::trimmed(split.answer).isEmpty())
        return false;
    if (split.inUnclosedThink)
        return true;
    if (reasoning)
        return !text::trimmed(*reasoning).isEmpty();
    return false;
}

namespace {

// The statuses for which streamed() reads the body before it decides. For the others the status
// and Retry-After are enough, and the transfer is cancelled unread.
bool readsErrorBody(int status)
{
    switch (status) {
    case 400: case 403: case 406: case 415: case 422: case 501: return true;
    default: return false;
    }
}

// Vision refusal, then a refused reasoning setting; otherwise nothing.
void judgeErrorBody(const QByteArray& body, int status, const ReasoningPreferences& preferences)
{
    // Returning normally means that neither refusal applies, and the caller still has to raise its
    // own error.
    if (auto vision = ModelAPI::visionRejection(body, status))
        throw WorkspaceError(*vision);
    if (auto refusal = preferences.rejection(body, status))
        throw *refusal;
}

// The whole body, failing with "模型回复过大。" past the cap.
QCoro::Task<QByteArray> readWholeBody(std::shared_ptr<HttpTransfer> transfer, qint64 cap)
{
    QByteArray body;
    for (;;) {
        auto chunk = co_await transfer->read();
        if (!chunk)
            break;
        // Tested before the chunk is appended, so the collected body does not exceed the cap; a
        // body of exactly cap bytes is accepted.
        if (body.size() + chunk->size() > cap) {
            transfer->cancel();
            throw WorkspaceError(QStringLiteral("模型回复过大。"));
        }
        body += *chunk;
    }
    co_return body;
}

// A valid JSON array fails as well, because callers look fields up by name.
QJsonObject decodeObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ConnectionError::invalidResponse();
    return document.object();
}

// The live state of one streamed chat-completions read. The text goes out
// once the events of a read chunk are in, the first text at once, and always
// before any progress that followed it.
struct StreamRead {
    // Settled texts at most one every other hand-over of a pumped stream: each
    // shown growth lays out and paints, and twice as many cost the main thread
    // more than the smoother cadence is worth.
    static constexpr qint64 textGateMs = 48;

    ChatCompletionStream stream;
    // Held by reference, so the callbacks have to outlive this object. In streamed() they are the
    // coroutine's own parameter and live in the same frame.
    const TurnCallbacks& callbacks;
    ProgressSink progressAfterText;
    std::optional<qint64> lastReasoningReport;
    // Counted in UTF-8 bytes, unlike the text length below, which is in UTF-16 units. The two are
    // not comparable.
    qsizetype reportedReasoningLength = 0;
    qsizetype emittedTextLength = 0;
    bool textEmitted = false;
    std::optional<qint64> lastSettledText;  // the gate spaces these only
    // Unset until the text has a character that is not white space.
    std::optional<bool> opensWithThink;
    // Stays true once a delta has carried tool calls, since a break after that is no longer one
    // during mere thinking.
    bool toolCallsSeen = false;

    // The sink built below captures this, and a copy would carry a sink pointing at the old
    // object. Deleting the copy also leaves the type without a move.
    StreamRead(const StreamRead&) = delete;
    StreamRead(const ReasoningPreferences& preferences, const TurnCallbacks& cb) : stream(preferences), callbacks(cb)
    {
        // Without a progress listener the sink stays empty, and text then goes out by the other
        // routes.
        if (callbacks.onProgress)
            progressAfterText = [this](const ReplyProgress& progress) {
                emitText();
                callbacks.onProgress(progress);
            };
    }

    // Takes in one event and returns the finished message, or nullopt while the reply is
    // incomplete. Either "[DONE]" or a non-empty finish reason completes it.
    std::optional<QJsonObject> consume(const QString& payload)
    {
        // The search spares a trimmed copy of every payload.
        if (payload.contains(QLatin1StringView("[DONE]")) && text::trimmed(payload) == QStringLiteral("[DONE]"))
            return stream.message();
        stream.consume(payload, progressAfterText);
        if (stream.deltaHadToolCalls())
            toolCallsSeen = true;
        const qint64 now = Clock::current().monotonicMs();
        // Reasoning is reported at most every 50 ms. For deltas at 0, 20, 40 and 60 ms the reports
        // go out at 0 and 60; whatever the last report missed is left to flush().
        if (stream.receivedReasoningDelta() && stream.reasoning() && (!lastReasoningReport || now - *lastReasoningReport >= 50)) {
            emitText();
            callbacks.progress(ReplyProgress::reasoning(*stream.reasoning()));
            lastReasoningReport = now;
            reportedReasoningLength = text::utf8Size(*stream.reasoning());
        }
        if (!textEmitted)
            emitText();
        if (stream.finishReason() && !stream.finishReason()->isEmpty()) {
            try {
                return stream.message();
            } catch (const ConnectionError& error) {
                // A length stop that produced thought alone becomes the error that complete() can
                // recover from. Once tool calls were seen it stays an ordinary length error.
                if (error.kind() == ConnectionError::Kind::outputLengthLimit && !toolCallsSeen &&
                    ModelAPI::onlyThinking(stream.text(), stream.reasoning()))
                    throw ThinkingLengthLimit();
                throw;
            }
        }
        return std::nullopt;
    }

    // The events of one chunk are in.
    void settle()
    {
        const qint64 now = Clock::current().monotonicMs();
        // After a settled text at 0 ms, a call at 30 ms sends nothing and one at 50 ms sends the
        // text as it then stands. Text held back waits for a later call or for flush().
        if (lastSettledText && now - *lastSettledText < textGateMs)
            return;
        if (emitText())
            lastSettledText = now;
    }

    // The text, when it grew since it last went out (it only grows).
    bool emitText()
    {
        const qsizetype length = stream.text().size();
        // Both lengths start at zero, so empty text is not sent from here and does not use up the
        // immediate first emission.
        if (length == emittedTextLength)
            return false;
        emittedTextLength = length;
        textEmitted = true;
        decideThinkOpening();
        if (callbacks.onText)
            callbacks.onText(stream.text());
        return true;
    }

    void decideThinkOpening()
    {
        if (opensWithThink)
            return;
        const QString& text = stream.text();
        qsizetype start = 0;
        while (start < text.size() && text.at(start).isSpace())
            ++start;
        if (start < text.size())
            opensWithThink = QStringView(text).mid(start).startsWith(QStringLiteral("<think>"));
    }

    // The last state of text, reasoning and tool drafts.
    void flush()
    {
        // Sends the reasoning only if its length differs from the last report, so nothing is shown
        // twice. The text follows before the tool drafts, which is why the plain listener can be
        // used for them.
        if (stream.reasoning() && text::utf8Size(*stream.reasoning()) != reportedReasoningLength) {
            callbacks.progress(ReplyProgress::reasoning(*stream.reasoning()));
            reportedReasoningLength = text::utf8Size(*stream.reasoning());
        }
        emitText();
        stream.flushProgress(callbacks.onProgress);
    }

    bool stillThinking() const
    {
        // An unset opensWithThink is not equal to false, so a stream that broke before its first
        // text still counts as thinking.
        if (toolCallsSeen || opensWithThink == false)
            return false;
        // "<think>abc" has no answer yet and gives true; "<think>abc</think>Hi" gives false, since
        // a retry would throw away a visible answer.
        return text::trimmed(InlineThinkParser::split(stream.text()).answer).isEmpty();
    }
};

}  // namespace

// Returns the finished message, or nullopt when the server will not stream, in which case the
// caller has to send the request again without streaming.
QCoro::Task<std::optional<QJsonObject>> ModelAPI::streamed(ModelSession session, QNetworkRequest request, QByteArray body,
                                                           ModelGatewayRecovery& recovery, ReasoningPreferences preferences,
                                                           TurnCallbacks callbacks, CancellationToken token)
{
    std::shared_ptr<HttpTransfer> transfer = co_await recovery.send(session, request, "POST", body, token);
    const int status = transfer->status();
    if (status == 0) {
        transfer->cancel();
        throw ConnectionError::invalidResponse();
    }
    if (status < 200 || status > 299) {
        if (!readsErrorBody(status)) {
            transfer->cancel();
            throw ConnectionError::refused(status, transfer->header("Retry-After"));
        }
        const QByteArray errorBody = co_await transfer->readUpTo(maxErrorBodyBytes);
        transfer->cancel();
        judgeErrorBody(errorBody, status, preferences);
        // A 403 is not searched for a stream refusal, so it always ends in an error here.
        if (status != 403 && rejectsStream(errorBody))
            co_return std::nullopt;
        throw ConnectionError::rejected(status, ConnectionError::bodyMessage(errorBody));
    }
    // A server may answer a streaming request with one JSON object. It is read whole and delivered
    // as complete() does for a plain request, reasoning before text.
    if (!co_await transfer->isEventStream()) {
        const QByteArray whole = co_await readWholeBody(transfer, maxReplyBytes);
        const QJsonObject reply = message(decodeObject(whole), preferences);
        token.throwIfCancelled();
        if (callbacks.waitForResume)
            co_await callbacks.waitForResume();
        if (reply.value(QStringLiteral("reasoning_content")).isString())
            callbacks.progress(ReplyProgress::reasoning(reply.value(QStringLiteral("reasoning_content")).toString()));
        const QJsonValue content = reply.value(QStringLiteral("content"));
        if (content.isString() && !content.toString().isEmpty() && callbacks.onText)
            callbacks.onText(content.toString());
        transfer->cancel();
        co_return reply;
    }

    // The lambdas below refer to this object, so it has to stay in the frame until the read is
    // over.
    StreamRead read(preferences, callbacks);
    std::exception_ptr failure;
    std::optional<QJsonObject> reply;
    try {
        reply = co_await ModelEventStream::read(
            transfer, ModelEventStream::idleTimeoutMs, callbacks.waitForResume,
            [&read](const QString& payload) { return read.consume(payload); }, token, [&read] { read.settle(); },
            callbacks.onServiceSilent);
    } catch (...) {
        failure = std::current_exception();
    }
    if (reply) {
        // After a cancellation the callbacks get no last state.
        if (!token.isCancelled())
            read.flush();
        transfer->cancel();
        co_return reply;
    }
    bool dropped = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ConnectionError& error) {
        // Two errors count as a dropped stream: one that ended before its reply was complete, and
        // a connection lost on the network side.
        dropped = error.kind() == ConnectionError::Kind::interruptedStream;
    } catch (const NetworkError& error) {
        dropped = error.code() == NetworkError::networkConnectionLost;
    } catch (...) {
    }
    // Comes before stillThinking(), because emitting the remaining text is also what settles
    // whether it opens with a think tag.
    if (!token.isCancelled())
        read.flush();
    transfer->cancel();
    if (dropped && read.stillThinking())
        throw RecoverableThinkingDrop(failure);
    std::rethrow_exception(failure);
}

// Sends one request and returns its JSON object undigested; complete() passes it through
// message(), models() reads it directly. A null recovery means a single transfer.
QCoro::Task<QJsonObject> ModelAPI::perform(ModelSession session, QNetworkRequest request, QByteArray method, QByteArray body,
                                           ModelGatewayRecovery* recovery, ReasoningPreferences preferences, CancellationToken token)
{
    // Declared outside the try block, so that the transfer is cancelled below whether reading it
    // succeeded or failed.
    std::shared_ptr<HttpTransfer> transfer;
    QByteArray content;
    std::exception_ptr failure;
    try {
        if (recovery)
            transfer = co_await recovery->send(session, request, method, body, token);
        else
            transfer = co_await HttpTransfer::open(session, request, method, body, token);
        if (transfer->status() >= 200 && transfer->status() <= 299)
            content = co_await readWholeBody(transfer, maxReplyBytes);
        else if (transfer->status() != 0)
            content = co_await transfer->readUpTo(maxErrorBodyBytes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (transfer)
        transfer->cancel();
    if (failure) {
        // Checked first, so a read that failed because of the cancellation is reported as
        // Cancelled.
        token.throwIfCancelled();
        // Sorts failures into the types callers expect. The std::exception handler has to stay
        // last, as it would also catch those listed types that derive from it.
        try {
            std::rethrow_exception(failure);
        } catch (const Cancelled&) {
            throw;
        } catch (const RecoverableThinkingDrop&) {
            throw;
        } catch (const ConnectionError&) {
            throw;
        } catch (const NetworkError& error) {
            if (error.code() == NetworkError::cancelled)
                throw Cancelled();
            // Built anew from the two codes alone. The code is what complete() tests to recognize
            // a time-out.
            throw NetworkError(error.code(), error.underlyingCode());
        } catch (const WorkspaceError&) {
            throw;
        } catch (const std::exception& error) {
            throw NetworkError(NetworkError::unknown, std::nullopt, QString::fromUtf8(error.what()));
        }
    }
    const int status = transfer->status();
    if (status == 0)
        throw ConnectionError::invalidResponse();
    if (status < 200 || status > 299) {
        // The specific refusals go first, since complete() can recover from a rejected reasoning
        // setting but not from the general error after it.
        judgeErrorBody(content, status, preferences);
        throw ConnectionError::refused(status, transfer->header("Retry-After"), ConnectionError::bodyMessage(content));
    }
    co_return decodeObject(content);
}
