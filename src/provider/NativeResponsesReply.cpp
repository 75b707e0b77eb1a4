/*
 * Turns a finished Responses object into the chat-style reply map. message() first rules out
 * refused preferences, unfinished states and malformed output, then walks the output items in
 * order, gathering answer text, function calls and reasoning, and builds the map last. The
 * untouched output array goes into the map as well, so items that add no text are still kept
 * there. Failures leave as exceptions, and no state outlives a call.
 */
#include "provider/NativeReasoningResponses.h"

#include "base/Errors.h"
#include "provider/ChatCompletionStream.h"
#include "provider/ConnectionError.h"
#include "provider/ReasoningPreferenceRejection.h"

#include <QJsonDocument>
#include <QStringList>

namespace {

// An empty array passes. A single element that is not an object fails the whole list, so callers
// can use toObject() on the elements without checking again.
bool isObjectList(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue& element : value.toArray())
        if (!element.isObject())
            return false;
    return true;
}

// A malformed list gives an empty result instead of an error, so odd reasoning data cannot fail a
// reply. Entries whose "text" is not a string are skipped.
QStringList texts(const QJsonValue& list)
{
    QStringList out;
    if (!isObjectList(list))
        return out;
    for (const QJsonValue& element : list.toArray()) {
        const QJsonValue text = element.toObject().value(QStringLiteral("text"));
        if (text.isString())
            out.append(text.toString());
    }
    return out;
}

// The summary wins; the item's "content" is read when the summary yields no text. Summary parts
// "A" and "B" come back as two lines.
std::optional<QString> reasoningText(const QJsonObject& item)
{
    const QStringList summary = texts(item.value(QStringLiteral("summary")));
    QString joined = summary.join(QLatin1Char('\n'));
    if (!joined.isEmpty())
        return joined;
    joined = texts(item.value(QStringLiteral("content"))).join(QLatin1Char('\n'));
    if (!joined.isEmpty())
        return joined;
    return std::nullopt;
}

}  // namespace

bool NativeReasoningResponses::isReply(const QJsonObject& item)
{
    if (item.value(QStringLiteral("type")) != QStringLiteral("message") || item.value(QStringLiteral("role")) != QStringLiteral("assistant"))
        return false;
    const QJsonValue phase = item.value(QStringLiteral("phase"));
    // A message without a string phase counts as the answer. With one, it has to be
    // "final_answer", which keeps text of other phases out of the content.
    return !phase.isString() || phase.toString() == QStringLiteral("final_answer");
}

QJsonObject NativeReasoningResponses::message(const QJsonObject& response, const ReasoningPreferences& preferences)
{
    // Comes before the status check, so a refused preference is reported as such and not as the
    // general failure below. With no HTTP status passed, rejection() ignores a top-level "message"
    // and does not permit the automatic fallback.
    if (auto refusal = preferences.rejection(response, std::nullopt))
        throw *refusal;
    const QJsonValue status = response.value(QStringLiteral("status"));
    // Running into the output limit has its own error. "incomplete" for another reason, "failed"
    // or a missing status falls through to the general one.
    if (status == QStringLiteral("incomplete") &&
        response.value(QStringLiteral("incomplete_details")).toObject().value(QStringLiteral("reason")) == QStringLiteral("max_output_tokens"))
        throw ConnectionError::outputLengthLimit();
    if (status != QStringLiteral("completed"))
        throw WorkspaceError(QStringLiteral("模型未能完成回复，请重试。"));
    const QJsonValue outputValue = response.value(QStringLiteral("output"));
    if (!isObjectList(outputValue))
        throw ConnectionError::invalidResponse();
    const QJsonArray output = outputValue.toArray();

    QString content;
    // Tracked apart from content because an empty text part is still an answer: content stays ""
    // but the check after the loop passes.
    bool foundText = false;
    QJsonArray calls;
    QStringList reasoning;
    bool hadReasoning = false;
    for (const QJsonValue& element : output) {
        const QJsonObject item = element.toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        if (isReply(item)) {
            const QJsonValue parts = item.value(QStringLiteral("content"));
            if (!isObjectList(parts))
                continue;
            for (const QJsonValue& partValue : parts.toArray()) {
                const QJsonObject part = partValue.toObject();
                const QString partType = part.value(QStringLiteral("type")).toString();
                const QString key = partType == QStringLiteral("output_text") ? QStringLiteral("text")
                    : partType == QStringLiteral("refusal")                 ? QStringLiteral("refusal")
                                                                            : QString();
                if (key.isEmpty() || !part.value(key).isString())
                    continue;
                // Parts, and several answer messages, are joined without a separator in output
                // order.
                content += part.value(key).toString();
                foundText = true;
            }
        } else if (item.value(QStringLiteral("type")).isString() && type == QStringLiteral("function_call")) {
            const QJsonValue callStatus = item.value(QStringLiteral("status"));
            // A call without a string status is taken as completed, whereas an explicit
            // "in_progress" is refused just below.
            const QString statusText = callStatus.isString() ? callStatus.toString() : QStringLiteral("completed");
            const QJsonValue callId = item.value(QStringLiteral("call_id"));
            const QJsonValue name = item.value(QStringLiteral("name"));
            if (statusText != QStringLiteral("completed") || !callId.isString() || callId.toString().isEmpty() || !name.isString() ||
                name.toString().isEmpty())
                throw WorkspaceError(QStringLiteral("模型返回的工具调用缺少完成状态、标识或名称。"));
            const QJsonValue arguments = item.value(QStringLiteral("arguments"));
            if (!arguments.isString())
                throw ConnectionError::incompleteToolArguments();
            QJsonParseError parseError;
            const QJsonDocument parsed = QJsonDocument::fromJson(arguments.toString().toUtf8(), &parseError);
            // Arguments that are not a JSON object are refused only if argumentsCutShort() judges
            // them truncated. Otherwise the text goes into the call unchanged, so whoever runs the
            // tool must still expect arguments that do not parse.
            if ((parseError.error != QJsonParseError::NoError || !parsed.isObject())
                && ChatCompletionStream::argumentsCutShort(arguments.toString()))
                throw ConnectionError::incompleteToolArguments();
            // The chat-style id is taken from call_id, the value a tool's output has to refer back
            // to, not from the item's own "id".
            calls.append(QJsonObject{{QStringLiteral("id"), callId.toString()},
                                     {QStringLiteral("type"), QStringLiteral("function")},
                                     {QStringLiteral("function"),
                                      QJsonObject{{QStringLiteral("name"), name.toString()}, {QStringLiteral("arguments"), arguments.toString()}}}});
        }
        if (item.value(QStringLiteral("type")) == QStringLiteral("reasoning")) {
            // Set before looking for text, so had_reasoning is true even when the item holds
            // nothing readable.
            hadReasoning = true;
            if (auto text = reasoningText(item))
                reasoning.append(*text);
        }
    }
    // Reasoning alone is not a reply; a call without text is.
    if (!foundText && calls.isEmpty())
        throw ConnectionError::invalidResponse();

    QJsonObject reply{{QStringLiteral("role"), QStringLiteral("assistant")},
                      {QStringLiteral("content"), content},
                      {QStringLiteral("nativeResponseOutput"), output}};
    if (!calls.isEmpty())
        reply.insert(QStringLiteral("tool_calls"), calls);
    if (response.value(QStringLiteral("model")).isString())
        reply.insert(QStringLiteral("returned_model"), response.value(QStringLiteral("model")).toString());
    // A blank line separates reasoning items, while parts within an item are one line break apart.
    const QString joined = reasoning.join(QStringLiteral("\n\n"));
    if (!joined.isEmpty())
        reply.insert(QStringLiteral("reasoning_content"), joined);
    reply.insert(QStringLiteral("had_reasoning"), hadReasoning);
    if (response.contains(QStringLiteral("service_tier")))
        reply.insert(QStringLiteral("service_tier"), response.value(QStringLiteral("service_tier")));
    return reply;
}
