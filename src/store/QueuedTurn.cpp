/*
 * Writes a queued turn as one JSON object and rebuilds it from that. The message and the
 * collaboration setting nest as objects built by their own toJson and fromJson, while the
 * preferences pass through as a plain JSON object. Both directions must agree on each key and on
 * which fields are optional.
 */
#include "store/QueuedTurn.h"

#include "store/HistoryCoding.h"

using namespace historycoding;

QJsonObject QueuedTurn::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("conversation"), conversation);
    o.insert(QStringLiteral("message"), message.toJson());
    o.insert(QStringLiteral("title"), title);
    putOptUrl(o, QStringLiteral("directory"), directory);
    putOptUrlList(o, QStringLiteral("projectDirectories"), projectDirectories);
    json::putOptId(o, QStringLiteral("connectionID"), connectionID);
    json::putOpt(o, QStringLiteral("model"), model);
    json::putOpt(o, QStringLiteral("command"), command);
    o.insert(QStringLiteral("useBrowser"), useBrowser);
    o.insert(QStringLiteral("useTools"), useTools);
    putOptRecord(o, QStringLiteral("preferences"), preferences);
    putOptList(o, QStringLiteral("addressedRoles"), addressedRoles);
    // An unset collaboration writes no key at all, rather than an empty object, so that reading
    // can tell the two apart.
    if (collaboration)
        o.insert(QStringLiteral("collaboration"), collaboration->toJson());
    return o;
}

QueuedTurn QueuedTurn::fromJson(const QJsonObject& o)
{
    QueuedTurn t;
    t.conversation = json::requireId(o, QStringLiteral("conversation"));
    const QJsonObject message = json::requireObject(o, QStringLiteral("message"));
    t.message = json::within(QStringLiteral("message"), [&] { return Message::fromJson(message); });
    t.title = json::requireString(o, QStringLiteral("title"));
    t.directory = optUrl(o, QStringLiteral("directory"));
    t.projectDirectories = optUrlList(o, QStringLiteral("projectDirectories"));
    t.connectionID = json::optId(o, QStringLiteral("connectionID"));
    t.model = json::optString(o, QStringLiteral("model"));
    t.command = json::optString(o, QStringLiteral("command"));
    // Both flags are assigned from the JSON, so the true defaults in the struct serve turns built
    // in code, not decoded ones.
    t.useBrowser = json::requireBool(o, QStringLiteral("useBrowser"));
    t.useTools = json::requireBool(o, QStringLiteral("useTools"));
    // Kept undecoded, so nothing here checks what the object contains.
    t.preferences = optRecord(o, QStringLiteral("preferences"));
    t.addressedRoles = optList<GPTProfile>(o, QStringLiteral("addressedRoles"));
    if (const auto setting = optRecord(o, QStringLiteral("collaboration")))
        t.collaboration = json::within(QStringLiteral("collaboration"), [&] { return StudioCollaboration::fromJson(*setting); });
    return t;
}
