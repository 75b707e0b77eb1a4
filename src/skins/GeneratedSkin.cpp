/*
 * Turns a generated skin into the JSON object it is stored as and back, and gives it an id text
 * and a hash. toJson and fromJson must agree on the key names and the motif words. fromJson throws
 * at the first required field that fails, so a caller gets a whole skin or none.
 */
#include "skins/GeneratedSkin.h"

#include "base/Json.h"

#include <QHash>
#include <QJsonArray>

QString GeneratedSkin::skinID() const
{
    return json::idString(id);
}

QJsonObject GeneratedSkin::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("id"), id);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("keywords"), keywords);
    o.insert(QStringLiteral("primary"), primary);
    o.insert(QStringLiteral("secondary"), secondary);
    o.insert(QStringLiteral("motif"), skinmotif::rawValue(motif));
    json::putOpt(o, QStringLiteral("emblem"), emblem);
    // Unset stickers leave the key out, while an empty list is written as []; fromJson brings them
    // back as two different values, which operator== also tells apart.
    if (stickers)
        o.insert(QStringLiteral("stickers"), QJsonArray::fromStringList(*stickers));
    return o;
}

GeneratedSkin GeneratedSkin::fromJson(const QJsonObject& o)
{
    GeneratedSkin skin;
    skin.id = json::requireId(o, QStringLiteral("id"));
    skin.title = json::requireString(o, QStringLiteral("title"));
    skin.keywords = json::requireString(o, QStringLiteral("keywords"));
    skin.primary = json::requireInt(o, QStringLiteral("primary"));
    skin.secondary = json::requireInt(o, QStringLiteral("secondary"));
    const QString motif = json::requireString(o, QStringLiteral("motif"));
    const auto decoded = skinmotif::fromRawValue(motif);
    if (!decoded)
        throw JsonDecodeError(QStringLiteral("not a motif: ") + motif, QStringLiteral("motif"));
    skin.motif = *decoded;
    skin.emblem = json::optString(o, QStringLiteral("emblem"));
    if (const auto stickers = json::optArray(o, QStringLiteral("stickers"))) {
        skin.stickers = json::within(QStringLiteral("stickers"), [&] {
            return json::decodeArray<QString>(*stickers, [](const QJsonValue& v) { return json::requireStringValue(v); });
        });
    }
    return skin;
}

size_t qHash(const GeneratedSkin& skin, size_t seed) noexcept
{
    // The has_value flags keep an unset emblem or sticker list apart from an empty one, since
    // value_or alone would hash both alike.
    return qHashMulti(seed, skin.id, skin.title, skin.keywords, skin.primary, skin.secondary, int(skin.motif),
                      skin.emblem.value_or(QString()), skin.emblem.has_value(),
                      skin.stickers.value_or(QStringList()), skin.stickers.has_value());
}
