// The muse engine's session protocol.
#include "engines/CLIReply.h"

#include "base/Errors.h"
#include "base/StudioSource.h"
#include "base/Text.h"
#include "engines/EngineCommandLine.h"
#include "provider/ConnectionError.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>
#include <cmath>

namespace {

// nullopt stands for a missing key or a value of another type, which keeps both apart from an
// empty string; callers pick the fallback.
std::optional<QString> stringOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString nativeToolMessage()
{
    return QStringLiteral("Muse Code 尝试执行原生工具，已停止。请通过 Tamsel 请求工具。");
}

}  // namespace

// Starts from the 16 bytes of a random UUID and writes the clock's milliseconds over the first
// six, so ids made in different milliseconds sort by time.
QString CLIReply::uuidV7()
{
    const QByteArray random = QUuid::createUuid().toRfc4122();
    QByteArray bytes = random;
    const quint64 ms = quint64(QDateTime::currentMSecsSinceEpoch());
    // High byte first: i = 0 takes the time shifted by 40 bits, i = 5 the lowest 8 bits. The other
    // order would lose the sorting.
    for (int i = 0; i < 6; ++i)
        bytes[i] = char((ms >> (8 * (5 - i))) & 0xFF);
    // The version nibble becomes 7 and, in byte 8, the top two bits become 10; the remaining bits
    // stay random. A random byte of 0x4A turns into 0x7A here.
    bytes[6] = char(0x70 | (quint8(random[6]) & 0x0F));
    bytes[8] = char(0x80 | (quint8(random[8]) & 0x3F));
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toLower();
}

// Takes one message and returns the bytes to write back, if there are any. rpcStep holds the id of
// the reply awaited next, so the replies 1, 2 and 3 must come in that order, each of the first two
// triggering the next request. Messages without an id are notifications, which build up text,
// summary and completed.
CLIExchange CLIReply::museRPC(const QJsonObject& message, const QString& model, ReasoningEffort effort, const QByteArray& prompt,
                              const ProgressSink& onProgress, const TextSink& onText)
{
    const bool hasID = message.contains(QStringLiteral("id"));
    // An id together with a method is a request from the engine, not a reply, so it must be caught
    // before the reply branch. It is refused under its own id, and rpcStep stays as it was.
    if (hasID && message.value(QStringLiteral("method")).isString()) {
        const QJsonObject refusal{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                  {QStringLiteral("id"), message.value(QStringLiteral("id"))},
                                  {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), -32601},
                                                                        {QStringLiteral("message"), QStringLiteral("Request denied")}}}};
        return {QJsonDocument(refusal).toJson(QJsonDocument::Compact) + '\n', false, true};
    }
    if (hasID) {
        // Looked at before the id is matched: an error object ends the turn whichever request it
        // belongs to. Its message is cut to 300 graphemes before it is redacted and shown.
        if (const QJsonValue failure = message.value(QStringLiteral("error")); failure.isObject()) {
            const QString reason = stringOf(failure.toObject(), QStringLiteral("message")).value_or(QStringLiteral("请求失败"));
            throw WorkspaceError(QStringLiteral("Muse Code 返回错误：") + StudioSource::redacted(text::graphemePrefix(reason, 300)));
        }
        const QJsonValue idValue = message.value(QStringLiteral("id"));
        const bool integral = idValue.isDouble() && std::floor(idValue.toDouble()) == idValue.toDouble();
        // With rpcStep at 2, an id of 2.5, "2" or 3 is refused, and so is a second reply 2, since
        // the first moved rpcStep to 3.
        if (!integral || qint64(idValue.toDouble()) != rpcStep || !message.contains(QStringLiteral("result")))
            throw ConnectionError::invalidResponse();
        const qint64 id = qint64(idValue.toDouble());
        rpcStep = id + 1;
        const QJsonObject result = message.value(QStringLiteral("result")).toObject();
        switch (id) {
        case 1:
            // Two packets in one write: the notification without an id, then the request with id
            // 2, whose reply arrives in the next case.
            return {packet(QStringLiteral("initialized"), std::nullopt, {}) +
                        packet(QStringLiteral("session/start"), 2, {{QStringLiteral("commandId"), uuidV7()}, {QStringLiteral("modelId"), model}}),
                    false, false};
        case 2: {
            const QJsonObject session = result.value(QStringLiteral("session")).toObject();
            const auto id2 = stringOf(session, QStringLiteral("sessionId"));
            // The id is needed for turn/start and for telling this session's notifications from
            // others, so an empty one cannot stand.
            if (!id2 || id2->isEmpty())
                throw ConnectionError::invalidResponse();
            sessionID = *id2;
            reportedModel = stringOf(session, QStringLiteral("modelId"));
            QJsonObject params{{QStringLiteral("commandId"), uuidV7()},
                               {QStringLiteral("sessionId"), *sessionID},
                               {QStringLiteral("input"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                                {QStringLiteral("text"), QString::fromUtf8(prompt)}}}}};
            // For automatic the field is left out altogether and no effort word is sent.
            if (effort != ReasoningEffort::automatic)
                params.insert(QStringLiteral("reasoningEffort"), enginecommand::effortWord(effort));
            return {packet(QStringLiteral("turn/start"), 3, params), false, false};
        }
        // Needs no answer: the turn's text and its end arrive as notifications.
        case 3: return {};
        default: throw ConnectionError::invalidResponse();
        }
    }

    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    // Drops a notification that names another session. One that names none, or comes before the
    // session id is known, goes on.
    if (const auto session = stringOf(params, QStringLiteral("sessionId")); session && sessionID && *session != *sessionID)
        return {};
    const QString method = stringOf(message, QStringLiteral("method")).value_or(QString());
    if (method == QStringLiteral("item/started") || method == QStringLiteral("item/completed")) {
        const QJsonObject item = params.value(QStringLiteral("item")).toObject();
        const QString itemID = stringOf(item, QStringLiteral("id")).value_or(stringOf(params, QStringLiteral("itemId")).value_or(QString()));
        std::optional<QString> kind = stringOf(item, QStringLiteral("kind"));
        // A later message about an item may leave out its kind; the one remembered from an earlier
        // message then counts.
        if (!kind && museItemKinds.contains(itemID))
            kind = museItemKinds.value(itemID);
        if (kind == QStringLiteral("toolCall") || kind == QStringLiteral("userShell"))
            throw WorkspaceError(nativeToolMessage());
        if (kind)
            museItemKinds.insert(itemID, *kind);
        else
            museItemKinds.remove(itemID);
        if (kind == QStringLiteral("reasoning"))
            hadReasoning = true;
        // The full text is used only if no delta came for this item. After the deltas "Hel" and
        // "lo", adding a completed "Hello" would give "HelloHello".
        if (method == QStringLiteral("item/completed") && kind == QStringLiteral("agentMessage") && !itemDeltas.contains(itemID)) {
            if (const auto words = stringOf(item, QStringLiteral("text"))) {
                text += *words;
                publish(onProgress, onText);
            }
        }
    } else if (method == QStringLiteral("item/delta")) {
        const QString itemID = stringOf(params, QStringLiteral("itemId")).value_or(QString());
        const QString delta = stringOf(params, QStringLiteral("delta")).value_or(QString());
        // The field's name alone is enough, so a summary delta counts as reasoning even when its
        // item's kind was not seen.
        if (museItemKinds.value(itemID) == QStringLiteral("reasoning") ||
            stringOf(params, QStringLiteral("field")).value_or(QString()).startsWith(QStringLiteral("summary"))) {
            hadReasoning = true;
            summary += delta;
            if (onProgress)
                onProgress(ReplyProgress::reasoning(summary));
        } else if (!delta.isEmpty()) {
            // Empty deltas do not mark the item, so its full text is still taken on completion.
            itemDeltas.insert(itemID);
            text += delta;
            publish(onProgress, onText);
        }
    } else if (method == QStringLiteral("turn/completed")) {
        // A missing terminal is nullopt, which differs from "completed" and so fails the turn too.
        if (stringOf(params, QStringLiteral("terminal")) != QStringLiteral("completed"))
            throw WorkspaceError(QStringLiteral("Muse Code 未能完成本轮请求。"));
        completed = true;
    } else if (method == QStringLiteral("turn/unqueued")) {
        throw ConnectionError::interruptedStream();
    }
    return {{}, completed, false};
}
