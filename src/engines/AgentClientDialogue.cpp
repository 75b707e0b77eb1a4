// The Agent Client Protocol steps of the antigravity, grok and kimi engines.
#include "engines/CLIReply.h"

#include "base/Errors.h"
#include "base/WholeNumber.h"
#include "engines/EngineTable.h"
#include "provider/ConnectionError.h"

namespace {

// An absent key and a value of another type both give nullopt, while an empty string counts as
// present, so acpStep can tell a missing field from an empty one.
std::optional<QString> stringOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

}  // namespace

// The id is 3 whether or not a session/set_model went out first, so both paths end in case 3 of
// acpStep.
QByteArray CLIReply::sessionPrompt(const QString& session, const QByteArray& prompt)
{
    return packet(QStringLiteral("session/prompt"), 3,
                  {{QStringLiteral("sessionId"), session},
                   {QStringLiteral("prompt"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                     {QStringLiteral("text"), QString::fromUtf8(prompt)}}}}});
}

// Ids do not arrive in counting order. Without a model switch the replies are 1, 2, 3; with one
// they are 1, 2, 4, 3. rpc has already moved rpcStep to id + 1 before it calls here, so a step
// that leaves the counting order must set rpcStep itself.
CLIExchange CLIReply::acpStep(qint64 id, const QJsonObject& result, const QString& model, const QString& directory, const QByteArray& prompt)
{
    switch (id) {
    case 1:
        return {packet(QStringLiteral("session/new"), 2, {{QStringLiteral("cwd"), directory}, {QStringLiteral("mcpServers"), QJsonArray()}}),
                false, false};
    case 2: {
        const auto session = stringOf(result, QStringLiteral("sessionId"));
        if (!session)
            throw ConnectionError::invalidResponse();
        const auto current = stringOf(result.value(QStringLiteral("models")).toObject(), QStringLiteral("currentModelId"));
        reportedModel = current ? current : stringOf(result, QStringLiteral("model"));
        // Antigravity is switched without a comparison, kimi only when it named a current model
        // that differs from the wanted one. Any other case goes straight to the prompt.
        const bool switchModel = engine == OfficialCLIEngine::antigravity ||
            (engine == OfficialCLIEngine::kimi && current && *current != model);
        if (switchModel) {
            sessionID = *session;
            // rpc left 3 here, but the next reply carries id 4 and would be refused as out of
            // order without this line.
            rpcStep = 4;
            return {packet(QStringLiteral("session/set_model"), 4, {{QStringLiteral("sessionId"), *session}, {QStringLiteral("modelId"), model}}),
                    false, false};
        }
        return {sessionPrompt(*session, prompt), false, false};
    }
    case 4:
        // Reached legitimately only after case 2 sent session/set_model, which also stored the
        // session the prompt now needs.
        if (!(engine == OfficialCLIEngine::antigravity || engine == OfficialCLIEngine::kimi) || !sessionID)
            throw ConnectionError::invalidResponse();
        rpcStep = 3;
        // The model read in case 2 is out of date after the switch. For antigravity the requested
        // one takes its place; for kimi none is reported.
        reportedModel = engine == OfficialCLIEngine::antigravity ? std::optional<QString>(model) : std::nullopt;
        return {sessionPrompt(*sessionID, prompt), false, false};
    case 3: {
        const QJsonValue thoughts = result.value(QStringLiteral("usage")).toObject().value(QStringLiteral("thoughtTokens"));
        if (json::wholeNumber(thoughts).value_or(0) > 0)
            hadReasoning = true;
        const QJsonValue stop = result.value(QStringLiteral("stopReason"));
        // A missing or non-string stop reason is accepted as a normal end; only a string other
        // than end_turn fails the turn.
        if (stop.isString() && stop.toString() != QStringLiteral("end_turn"))
            throw ConnectionError::interruptedStream();
        completed = true;
        return {{}, true, false};
    }
    default: throw ConnectionError::invalidResponse();
    }
}

void CLIReply::acpNotification(const QString& method, const QJsonObject& params, const ProgressSink& onProgress, const TextSink& onText)
{
    if (method != QStringLiteral("session/update"))
        return;
    const QJsonValue updateValue = params.value(QStringLiteral("update"));
    const QJsonObject update = updateValue.toObject();
    const auto kind = stringOf(update, QStringLiteral("sessionUpdate"));
    // An update that is no object or has no kind is ignored rather than failing the turn.
    if (!updateValue.isObject() || !kind)
        return;
    if (*kind == QStringLiteral("agent_message_chunk")) {
        text += blocks(update.value(QStringLiteral("content")));
        publish(onProgress, onText);
    } else if (*kind == QStringLiteral("agent_thought_chunk")) {
        hadReasoning = true;
        summary += blocks(update.value(QStringLiteral("content")));
        if (onProgress)
            onProgress(ReplyProgress::reasoning(summary));
    } else if (*kind == QStringLiteral("tool_call") || *kind == QStringLiteral("tool_call_update")) {
        throw WorkspaceError(enginetable::displayName(engine) + QStringLiteral(" 尝试执行原生工具，已停止。请通过 Tamsel 请求工具。"));
    }
}
