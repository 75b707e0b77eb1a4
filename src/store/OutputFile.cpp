/*
 * Turns an OutputFile into a JSON object and back. Both directions use the same seven keys, so a
 * key added or renamed in one must follow in the other. On reading, id, url and created go through
 * the require helpers, the other four through the opt ones.
 */
#include "store/OutputFile.h"

#include "base/Json.h"
#include "store/HistoryCoding.h"

QJsonObject OutputFile::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("id"), id);
    json::putOptId(o, QStringLiteral("conversation"), conversation);
    json::putOptId(o, QStringLiteral("messageID"), messageID);
    json::putOptId(o, QStringLiteral("runID"), runID);
    o.insert(QStringLiteral("url"), url.text());
    o.insert(QStringLiteral("created"), created.toJson());
    json::putOpt(o, QStringLiteral("inheritedDelivery"), inheritedDelivery);
    return o;
}

OutputFile OutputFile::fromJson(const QJsonObject& o)
{
    OutputFile f;
    f.id = json::requireId(o, QStringLiteral("id"));
    f.conversation = json::optId(o, QStringLiteral("conversation"));
    f.messageID = json::optId(o, QStringLiteral("messageID"));
    f.runID = json::optId(o, QStringLiteral("runID"));
    f.url = historycoding::requireUrl(o, QStringLiteral("url"));
    f.created = historycoding::requireDate(o, QStringLiteral("created"));
    // Unset and false stay distinct: operator== tells them apart.
    f.inheritedDelivery = json::optBool(o, QStringLiteral("inheritedDelivery"));
    return f;
}
