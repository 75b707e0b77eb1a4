// The stream-json events of the claude, gemini and qwen engines.
#include "engines/CLIReply.h"

#include "provider/ConnectionError.h"

#include <QJsonDocument>

namespace {

// Missing and wrongly typed values become an empty string; where that difference matters, the code
// below tests isString() itself.
QString stringOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

}  // namespace

// Each call takes one line as one event. The reply builds up in the object's fields over the
// calls, so lines must be fed in the order they came.
void CLIReply::consume(const QString& line, const ProgressSink& onProgress, const TextSink& onText)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    // A line that is not a JSON object, or has no type string, is skipped without an error, so
    // stray output between events does not end the turn.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject event = document.object();
    const QJsonValue type = event.value(QStringLiteral("type"));
    if (!type.isString())
        return;
    // The last model named wins; for claude, the one inside an assistant message can still replace
    // it.
    if (const QJsonValue model = event.value(QStringLiteral("model")); model.isString())
        reportedModel = model.toString();
    switch (engine) {
    case OfficialCLIEngine::claude: claudeEvent(type.toString(), event, onProgress); break;
    case OfficialCLIEngine::gemini:
    case OfficialCLIEngine::qwen: geminiEvent(type.toString(), event, onProgress); break;
    default: throw ConnectionError::invalidResponse();
    }
    // Runs after every event handled without a throw, also after one that added no text.
    publish(onProgress, onText);
}

void CLIReply::geminiEvent(const QString& type, const QJsonObject& event, const ProgressSink& onProgress)
{
    // Shared by the two ways a thought arrives. content is preferred to text, hadReasoning is set
    // even when neither is a string, and the sink gets the whole summary so far, not just the new
    // piece.
    const auto thought = [&] {
        hadReasoning = true;
        if (const QJsonValue content = event.value(QStringLiteral("content")); content.isString())
            summary += content.toString();
        else if (const QJsonValue words = event.value(QStringLiteral("text")); words.isString())
            summary += words.toString();
        if (onProgress)
            onProgress(ReplyProgress::reasoning(summary));
    };
    // Tools are to be asked for in the reply text, so the engine's own tool use ends the turn.
    if (type == QStringLiteral("tool_use"))
        throw ConnectionError::invalidResponse();
    if (type == QStringLiteral("thought")) {
        thought();
        return;
    }
    if (type == QStringLiteral("message")) {
        const QJsonValue isThought = event.value(QStringLiteral("thought"));
        if (isThought.isBool() && isThought.toBool()) {
            thought();
            return;
        }
        const QJsonValue content = event.value(QStringLiteral("content"));
        // Messages of other roles, such as the user's, are not part of the reply.
        if (stringOf(event, QStringLiteral("role")) != QStringLiteral("assistant") || !content.isString())
            return;
        const QJsonValue delta = event.value(QStringLiteral("delta"));
        // The deltas "Hel" and "lo" join to "Hello"; a message without delta holds the full text
        // and replaces what was gathered, so nothing is doubled.
        if (delta.isBool() && delta.toBool())
            text += content.toString();
        else
            text = content.toString();
        return;
    }
    if (type == QStringLiteral("result")) {
        const QJsonValue status = event.value(QStringLiteral("status"));
        // A missing status counts as failure; completed is set only past this test.
        if (!status.isString() || status.toString() != QStringLiteral("success"))
            throw ConnectionError::invalidResponse();
        completed = true;
    }
}

// The text has three sources of rising rank: whole assistant messages, used only while no text
// fragment has come; streamed fragments; and the final result string, which replaces either.
void CLIReply::claudeEvent(const QString& type, const QJsonObject& event, const ProgressSink& onProgress)
{
    if (type == QStringLiteral("stream_event")) {
        const QJsonValue inner = event.value(QStringLiteral("event"));
        const QJsonValue delta = inner.toObject().value(QStringLiteral("delta"));
        // toObject() gives an empty object for other values, so delta can be read before inner is
        // checked.
        if (!inner.isObject() || !delta.isObject())
            return;
        const QJsonObject fragment = delta.toObject();
        if (stringOf(fragment, QStringLiteral("type")) == QStringLiteral("thinking_delta")) {
            hadReasoning = true;
            summary += stringOf(fragment, QStringLiteral("thinking"));
            if (onProgress)
                onProgress(ReplyProgress::reasoning(summary));
        }
        // Goes by the text key and not by the fragment's type. Even an empty string sets sawDelta,
        // and later assistant messages then leave text alone.
        if (const QJsonValue words = fragment.value(QStringLiteral("text")); words.isString()) {
            text += words.toString();
            sawDelta = true;
        }
        return;
    }
    if (type == QStringLiteral("assistant")) {
        const QJsonValue message = event.value(QStringLiteral("message"));
        if (!message.isObject())
            return;
        const QJsonObject body = message.toObject();
        if (const QJsonValue model = body.value(QStringLiteral("model")); model.isString())
            reportedModel = model.toString();
        QList<QJsonObject> parts;
        const QJsonValue content = body.value(QStringLiteral("content"));
        if (content.isArray()) {
            // All or nothing: a single entry that is not an object leaves parts empty.
            bool allObjects = true;
            for (const QJsonValue& part : content.toArray())
                allObjects = allObjects && part.isObject();
            if (allObjects)
                for (const QJsonValue& part : content.toArray())
                    parts << part.toObject();
        }
        // This and the reasoning check come before the sawDelta return, so they hold for a message
        // whose text was already streamed.
        for (const QJsonObject& part : parts)
            if (stringOf(part, QStringLiteral("type")) == QStringLiteral("tool_use"))
                throw ConnectionError::invalidResponse();
        for (const QJsonObject& part : parts)
            if (stringOf(part, QStringLiteral("type")) == QStringLiteral("thinking"))
                hadReasoning = true;
        if (sawDelta)
            return;
        // Thinking that was already streamed is kept; the message's own is taken only when there
        // is none yet, or it would be replaced.
        if (summary.isEmpty()) {
            QString thinking;
            for (const QJsonObject& part : parts)
                if (stringOf(part, QStringLiteral("type")) == QStringLiteral("thinking"))
                    thinking += stringOf(part, QStringLiteral("thinking"));
            summary = thinking;
            if (!summary.isEmpty() && onProgress)
                onProgress(ReplyProgress::reasoning(summary));
        }
        QString words;
        for (const QJsonObject& part : parts)
            words += stringOf(part, QStringLiteral("text"));
        // Assigned, not appended: with several whole messages the last one's text stands.
        text = words;
        return;
    }
    if (type == QStringLiteral("result")) {
        const QJsonValue isError = event.value(QStringLiteral("is_error"));
        // Either sign of failure is enough: is_error true throws whatever the subtype says, and a
        // missing subtype throws as well.
        if (isError.isBool() && isError.toBool())
            throw ConnectionError::invalidResponse();
        const QJsonValue subtype = event.value(QStringLiteral("subtype"));
        if (!subtype.isString() || subtype.toString() != QStringLiteral("success"))
            throw ConnectionError::invalidResponse();
        // Without a result string the text gathered so far stays the reply.
        if (const QJsonValue result = event.value(QStringLiteral("result")); result.isString())
            text = result.toString();
        completed = true;
    }
}
