/*
 * Converts a kept conversation branch to and from JSON. All three fields are read through the
 * require helpers, so the struct's default version of 1 is not a fallback for a missing value.
 */
#include "store/SavedMessageVersion.h"

#include "store/HistoryCoding.h"

QJsonObject SavedMessageVersion::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("anchor"), anchor);
    o.insert(QStringLiteral("version"), version);
    o.insert(QStringLiteral("tail"), historycoding::encodeList(tail));
    return o;
}

SavedMessageVersion SavedMessageVersion::fromJson(const QJsonObject& o)
{
    SavedMessageVersion saved;
    saved.anchor = json::requireId(o, QStringLiteral("anchor"));
    saved.version = json::requireInt(o, QStringLiteral("version"));
    saved.tail = historycoding::requireList<Message>(o, QStringLiteral("tail"));
    return saved;
}
