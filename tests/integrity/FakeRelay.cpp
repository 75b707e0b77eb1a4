/*
 * Builds the canned chat-completions answers that tests queue on the fake model server. One Reply
 * can be rendered as server-sent events or as a single JSON body; both forms carry the same
 * content, tool calls, optional model name and finish reason, so a scenario can run unchanged over
 * either transport. An error body for a refused effort setting is built the same way. Nothing is
 * kept between calls.
 */
#include "FakeRelay.h"

#include <QJsonDocument>

namespace fakerelay {

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Takes the object by value, so a temporary can go in and come back extended. An unset model
// leaves the key out, while a set but empty one is still written as "model":"".
QJsonObject withModel(QJsonObject object, const Reply& reply)
{
    if (reply.model)
        object.insert(QStringLiteral("model"), *reply.model);
    return object;
}

}  // namespace

FakeResponse streamed(const Reply& reply)
{
    QList<QByteArray> events;
    if (!reply.content.isEmpty()) {
        const QJsonObject delta{{QStringLiteral("content"), reply.content}};
        events.append(compact(withModel(
            {{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("delta"), delta}}}}},
            reply)));
    }
    for (qsizetype i = 0; i < reply.toolCalls.size(); ++i) {
        QJsonObject call = reply.toolCalls.at(i).toObject();
        // Streamed calls carry their own position, which lets a client tell several calls apart;
        // plain() sends the same objects without it.
        call.insert(QStringLiteral("index"), int(i));
        const QJsonObject delta{{QStringLiteral("tool_calls"), QJsonArray{call}}};
        events.append(compact(withModel(
            {{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("delta"), delta}}}}},
            reply)));
    }
    const QString finish = reply.toolCalls.isEmpty() ? QStringLiteral("stop") : QStringLiteral("tool_calls");
    // The closing event goes out even for an empty Reply, which then streams as exactly this one
    // event.
    events.append(compact(withModel({{QStringLiteral("choices"),
                                      QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                             {QStringLiteral("delta"), QJsonObject()},
                                                             {QStringLiteral("finish_reason"), finish}}}}},
                                    reply)));
    return FakeResponse::eventStream(FakeResponse::sseEvents(events));
}

FakeResponse plain(const Reply& reply)
{
    // Empty content is still written here, whereas streamed() sends no content event for it.
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), reply.content}};
    if (!reply.toolCalls.isEmpty())
        message.insert(QStringLiteral("tool_calls"), reply.toolCalls);
    const QString finish = reply.toolCalls.isEmpty() ? QStringLiteral("stop") : QStringLiteral("tool_calls");
    return FakeResponse::json(withModel(
        {{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                            {QStringLiteral("message"), message},
                                                            {QStringLiteral("finish_reason"), finish}}}}},
        reply));
}

FakeResponse of(const Reply& reply, bool stream)
{
    return stream ? streamed(reply) : plain(reply);
}

QJsonObject call(const QString& id, const QString& arguments, const QString& name)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("function")},
            {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("arguments"), arguments}}}};
}

FakeResponse refusesEffort()
{
    return FakeResponse::json(
        QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Unrecognized reasoning_effort value")}}}},
        400);
}

}  // namespace fakerelay
