/*
 * Turns a cited code place into a short display reference, and to and from JSON, where an absent
 * line or text is left out of the object.
 */
#include "trace/CodeSelectionAnchor.h"

#include "base/Json.h"

QString CodeSelectionAnchor::reference() const
{
    if (!line)
        return path;
    return path + u':' + QString::number(*line);
}

QJsonObject CodeSelectionAnchor::toJson() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("path"), path);
    if (line)
        json::put(object, QStringLiteral("line"), QJsonValue(*line));
    json::putOpt(object, QStringLiteral("text"), text);
    return object;
}

CodeSelectionAnchor CodeSelectionAnchor::fromJson(const QJsonValue& value)
{
    // toObject() would turn a non-object into an empty object, and the error would then blame a
    // missing "path".
    if (!value.isObject())
        throw JsonDecodeError(QStringLiteral("expected an object"));
    const QJsonObject object = value.toObject();
    CodeSelectionAnchor anchor;
    anchor.path = json::requireString(object, QStringLiteral("path"));
    anchor.line = json::optInt(object, QStringLiteral("line"));
    anchor.text = json::optString(object, QStringLiteral("text"));
    return anchor;
}
