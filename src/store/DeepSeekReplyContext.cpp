/*
 * Writes one reply's reasoning to a JSON object and reads it back; all three keys are required on
 * reading, so a record is not filled up with defaults for a missing one.
 */
#include "store/DeepSeekReplyContext.h"

#include "base/Json.h"

QJsonObject DeepSeekReplyContext::toJson() const
{
    QJsonObject object;
    json::putId(object, QStringLiteral("connectionID"), connectionID);
    object.insert(QStringLiteral("model"), model);
    object.insert(QStringLiteral("reasoning"), reasoning);
    return object;
}

DeepSeekReplyContext DeepSeekReplyContext::fromJson(const QJsonObject& object)
{
    return DeepSeekReplyContext(json::requireId(object, QStringLiteral("connectionID")),
                                json::requireString(object, QStringLiteral("model")),
                                json::requireString(object, QStringLiteral("reasoning")));
}
