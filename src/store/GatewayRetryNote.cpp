/*
 * Writes a note to JSON and reads it back; the text and the operation count are required on
 * reading, while a note without a speaker is accepted and keeps speakerID empty.
 */
#include "store/GatewayRetryNote.h"

#include "base/Json.h"

QJsonObject GatewayRetryNote::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("afterOperations"), afterOperations);
    json::putOptId(o, QStringLiteral("speakerID"), speakerID);
    return o;
}

GatewayRetryNote GatewayRetryNote::fromJson(const QJsonObject& o)
{
    GatewayRetryNote note;
    note.text = json::requireString(o, QStringLiteral("text"));
    note.afterOperations = json::requireInt(o, QStringLiteral("afterOperations"));
    note.speakerID = json::optId(o, QStringLiteral("speakerID"));
    return note;
}
