/*
 * Interprets provider replies that have arrived whole: it turns a chat-completions reply into the
 * assistant message, and decides whether an error body refuses streaming. message throws on a
 * refused preference, a malformed shape or a reply cut off while still thinking, and only then
 * adds its own bookkeeping keys. onlyThinking supplies the test for the cut-off case.
 */
#include "provider/ModelAPI.h"

#include "base/Text.h"
#include "provider/ChatCompletionStream.h"
#include "provider/ConnectionError.h"
#include "trace/InlineThinkParser.h"
#include "provider/ReasoningPreferenceRejection.h"

#include <QJsonDocument>

QJsonObject ModelAPI::message(const QJsonObject& reply, const ReasoningPreferences& preferences)
{
    // Runs before the shape checks, so a reply that reports a refused preference raises that
    // refusal even when it has no choices.
    if (auto refusal = preferences.rejection(reply, std::nullopt))
        throw *refusal;
    const QJsonValue choicesValue = reply.value(QStringLiteral("choices"));
    if (!choicesValue.isArray() || choicesValue.toArray().isEmpty())
        throw ConnectionError::invalidResponse();
    const QJsonArray choices = choicesValue.toArray();
    // Only the first choice is used, yet a non-object anywhere in the array invalidates the reply.
    for (const QJsonValue& choice : choices)
        if (!choice.isObject())
            throw ConnectionError::invalidResponse();
    const QJsonObject first = choices.first().toObject();
    const QJsonValue messageValue = first.value(QStringLiteral("message"));
    if (!messageValue.isObject())
        throw ConnectionError::invalidResponse();
    QJsonObject message = messageValue.toObject();

    // Whatever form the reasoning came in, later code reads it from this one key; the key is
    // removed when no reasoning could be extracted.
    if (auto reasoning = ChatCompletionStream::extractReasoningFragment(message))
        message.insert(QStringLiteral("reasoning_content"), *reasoning);
    else
        message.remove(QStringLiteral("reasoning_content"));

    std::optional<QString> finishReason;
    if (first.value(QStringLiteral("finish_reason")).isString())
        finishReason = first.value(QStringLiteral("finish_reason")).toString();
    // Must precede validate, so that running out of length while thinking gets its own exception
    // type. Example: finish reason "length", null content, no tool calls and reasoning "abc" throw
    // ThinkingLengthLimit. With an answer "Hi" the reply goes on to validate instead.
    if (finishReason == QStringLiteral("length")) {
        const QJsonValue calls = message.value(QStringLiteral("tool_calls"));
        const QJsonValue content = message.value(QStringLiteral("content"));
        // Tool calls, or content that is not plain text, mean the model produced more than
        // thinking, so the limit test is skipped.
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

    const QJsonValue model = reply.value(QStringLiteral("model"));
    // The message object comes from the provider and may already hold this key; overwriting or
    // removing it ensures the value reflects the reply's top-level model.
    if (model.isString())
        message.insert(QStringLiteral("returned_model"), model.toString());
    else
        message.remove(QStringLiteral("returned_model"));
    message.remove(QStringLiteral("model_source"));
    const QJsonValue reasoning = message.value(QStringLiteral("reasoning_content"));
    // Untrimmed on purpose of presence: whitespace alone counts as reasoning here, though
    // onlyThinking treats it as blank.
    message.insert(QStringLiteral("had_reasoning"), reasoning.isString() && !reasoning.toString().isEmpty());
    const QJsonValue tier = reply.value(QStringLiteral("service_tier"));
    if (tier.isString())
        message.insert(QStringLiteral("service_tier"), tier.toString());
    return message;
}

// Picks the most specific error text, then decides from the named parameter if there is one, or
// from the wording if not. A body that is not a JSON object is searched as raw text.
bool ModelAPI::rejectsStream(const QByteArray& body)
{
    const QString raw = QString::fromUtf8(body);
    QString messageText = raw;
    std::optional<QJsonObject> errorObject;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonValue error = object.value(QStringLiteral("error"));
        const QJsonValue topMessage = object.value(QStringLiteral("message"));
        // Order of preference: the error object's message, the top-level message, then error
        // itself as a string. If none is a string, the raw body stays in use.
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
    // Matched against lowercased text, so phrases added here must be lowercase. fromUtf8 is needed
    // for the Chinese entries.
    auto refuses = [&] {
        for (const char* phrase : {"not supported", "does not support", "not support", "unsupported", "must be false",
                                   "must be set to false", "only supports non-stream", "unrecognized", "unknown parameter",
                                   "is disabled", "not allowed", "不支持", "只支持非流式"})
            if (lower.contains(QString::fromUtf8(phrase)))
                return true;
        return false;
    };
    // Without a parameter name the text must both mention streaming and contain a refusal:
    // "Streaming is not supported" passes, "stream interrupted" does not.
    if (!param) {
        if (!lower.contains(QStringLiteral("stream")) && !lower.contains(QStringLiteral("流式")))
            return false;
        return refuses();
    }
    // A different parameter settles it: "stream_options" returns false even if the message says
    // streaming is unsupported.
    if (*param != QStringLiteral("stream"))
        return false;
    // These codes suffice without reading the message. With another code or none, the wording
    // decides, and it need not mention streaming since the parameter already does.
    if (code == QStringLiteral("unsupported_parameter") || code == QStringLiteral("unsupported_value") ||
        code == QStringLiteral("unknown_parameter"))
        return true;
    return refuses();
}

// Any non-blank answer outside the inline thinking gives false. Otherwise an unclosed think block
// is enough by itself, while a closed one counts only if separate, non-blank reasoning was passed;
// missing and blank reasoning are treated alike.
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
