#include "drive/DriveGrant.h"

#include "base/Json.h"
#include "base/Timestamp.h"

#include <QJsonDocument>
#include <QJsonParseError>

QJsonObject DriveGrant::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("access"), access);
    object.insert(QStringLiteral("expires"), Timestamp::fromDateTime(expires).seconds);
    json::putOpt(object, QStringLiteral("refresh"), refresh);
    json::putOpt(object, QStringLiteral("clientID"), clientID);
    json::putOpt(object, QStringLiteral("secret"), secret);
    json::putOpt(object, QStringLiteral("broker"), broker);
    json::putOpt(object, QStringLiteral("plugin"), plugin);
    return object;
}

QByteArray DriveGrant::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

DriveGrant DriveGrant::fromJson(const QJsonObject& object)
{
    DriveGrant grant;
    grant.access = json::requireString(object, QStringLiteral("access"));
    grant.expires = Timestamp{json::requireDouble(object, QStringLiteral("expires"))}.toDateTime();
    grant.refresh = json::optString(object, QStringLiteral("refresh"));
    grant.clientID = json::optString(object, QStringLiteral("clientID"));
    grant.secret = json::optString(object, QStringLiteral("secret"));
    grant.broker = json::optString(object, QStringLiteral("broker"));
    grant.plugin = json::optString(object, QStringLiteral("plugin"));
    return grant;
}

DriveGrant DriveGrant::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(error.errorString());
    if (!document.isObject())
        throw JsonDecodeError(QStringLiteral("expected an object"));
    return fromJson(document.object());
}
