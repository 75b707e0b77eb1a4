/*
 * Converts an image reference to and from JSON and derives the name of its file. The id and format
 * alone determine that name, while the name field is only carried along.
 */
#include "trace/ChatImageReference.h"

#include "base/Json.h"

QString ChatImageReference::fileName() const
{
    // Changing the spelling of the id or the extension would leave files already stored under the
    // old name unfound.
    return json::idString(id) + (format == Format::png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

QJsonObject ChatImageReference::toJson() const
{
    QJsonObject object;
    json::putId(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("format"), format == Format::png ? QStringLiteral("png") : QStringLiteral("jpg"));
    return object;
}

ChatImageReference ChatImageReference::fromJson(const QJsonValue& value)
{
    const QJsonObject object = json::requireObjectValue(value);
    ChatImageReference reference;
    reference.id = json::requireId(object, QStringLiteral("id"));
    reference.name = json::requireString(object, QStringLiteral("name"));
    const QString format = json::requireString(object, QStringLiteral("format"));
    // The match is exact: "PNG" or "jpeg" is rejected like any unknown text, rather than falling
    // back to the default png and pointing at a wrong file name.
    if (format == u"png")
        reference.format = Format::png;
    else if (format == u"jpg")
        reference.format = Format::jpg;
    else
        throw JsonDecodeError(QStringLiteral("unknown image format \"%1\"").arg(format), QStringLiteral("format"));
    return reference;
}
