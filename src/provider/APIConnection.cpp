/*
 * Converts a connection and its per-model settings to JSON and back, and derives from them which
 * provider the address belongs to and which models are on. toJson and fromJson must use the same
 * keys, so change a key in both or stored values are no longer found. The provider is never
 * stored: chatProvider works it out from baseURL on each call, through baseURLHost.
 */
#include "provider/APIConnection.h"

#include "base/Json.h"
#include "base/Text.h"

#include <QUrl>

QJsonObject ConnectionModelSettings::toJson() const
{
    return {{QStringLiteral("alias"), alias}, {QStringLiteral("note"), note}, {QStringLiteral("enabled"), enabled}};
}

ConnectionModelSettings ConnectionModelSettings::fromJson(const QJsonObject& object)
{
    ConnectionModelSettings out;
    out.alias = json::requireString(object, QStringLiteral("alias"));
    out.note = json::requireString(object, QStringLiteral("note"));
    out.enabled = json::requireBool(object, QStringLiteral("enabled"));
    return out;
}

namespace connectionprotocol {
// Every value but responses is written as "chatCompletions", so a further protocol needs its own
// case here and in fromRaw.
QString rawValue(ConnectionProtocol protocol)
{
    return protocol == ConnectionProtocol::responses ? QStringLiteral("responses") : QStringLiteral("chatCompletions");
}

// The match is exact and case-sensitive: "Responses" gives nullopt, and it is left to the caller
// to decide whether that is an error.
std::optional<ConnectionProtocol> fromRaw(const QString& raw)
{
    if (raw == QStringLiteral("responses"))
        return ConnectionProtocol::responses;
    if (raw == QStringLiteral("chatCompletions"))
        return ConnectionProtocol::chatCompletions;
    return std::nullopt;
}
}  // namespace connectionprotocol

QJsonObject APIConnection::toJson() const
{
    QJsonObject object;
    json::putId(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("baseURL"), baseURL);
    object.insert(QStringLiteral("models"), QJsonArray::fromStringList(models));
    json::putOpt(object, QStringLiteral("gatewaySupportsPriority"), gatewaySupportsPriority);
    json::putOpt(object, QStringLiteral("reportsKeyQuota"), reportsKeyQuota);
    json::putOpt(object, QStringLiteral("tsOwnerID"), tsOwnerID);
    json::putOpt(object, QStringLiteral("anthropicWorkspaceID"), anthropicWorkspaceID);
    // A map that is set but empty is still written, as an empty object, which keeps it distinct
    // from one that is not set.
    if (modelSettings) {
        QJsonObject settings;
        for (auto it = modelSettings->begin(); it != modelSettings->end(); ++it)
            settings.insert(it.key(), it.value().toJson());
        object.insert(QStringLiteral("modelSettings"), settings);
    }
    if (protocolOverride)
        object.insert(QStringLiteral("protocolOverride"), connectionprotocol::rawValue(*protocolOverride));
    return object;
}

APIConnection APIConnection::fromJson(const QJsonObject& object)
{
    APIConnection out;
    out.id = json::requireId(object, QStringLiteral("id"));
    out.name = json::requireString(object, QStringLiteral("name"));
    out.baseURL = json::requireString(object, QStringLiteral("baseURL"));
    out.models = json::within(QStringLiteral("models"), [&] {
        return json::decodeArray<QString>(json::requireArray(object, QStringLiteral("models")), json::requireStringValue);
    });
    out.gatewaySupportsPriority = json::optBool(object, QStringLiteral("gatewaySupportsPriority"));
    out.reportsKeyQuota = json::optBool(object, QStringLiteral("reportsKeyQuota"));
    out.tsOwnerID = json::optString(object, QStringLiteral("tsOwnerID"));
    out.anthropicWorkspaceID = json::optString(object, QStringLiteral("anthropicWorkspaceID"));
    if (auto settings = json::optObject(object, QStringLiteral("modelSettings"))) {
        QMap<QString, ConnectionModelSettings> map;
        for (auto it = settings->begin(); it != settings->end(); ++it) {
            const QString key = it.key();
            map.insert(key, json::within(QStringLiteral("modelSettings.") + key, [&] {
                           return ConnectionModelSettings::fromJson(json::requireObjectValue(it.value()));
                       }));
        }
        out.modelSettings = map;
    }
    if (auto raw = json::optString(object, QStringLiteral("protocolOverride"))) {
        // An unknown name throws instead of reading as unset; otherwise the setting would vanish
        // unnoticed with the next toJson.
        out.protocolOverride = connectionprotocol::fromRaw(*raw);
        if (!out.protocolOverride)
            throw JsonDecodeError(QStringLiteral("unknown protocol \"%1\"").arg(*raw), QStringLiteral("protocolOverride"));
    }
    return out;
}

std::optional<QString> baseURLHost(const QString& text)
{
    const QUrl url(text::trimmed(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host().toLower();
}

ChatProvider APIConnection::chatProvider() const
{
    auto host = baseURLHost(baseURL);
    if (!host)
        return ChatProvider::other;
    QString h = *host;
    // Dots at either end are dropped before comparing, so the fully qualified form
    // "api.openai.com." is recognised too.
    while (h.startsWith(QLatin1Char('.')))
        h.remove(0, 1);
    while (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    // The whole host must match: "eu.api.openai.com" counts as other, just like an address without
    // a usable host.
    if (h == QStringLiteral("api.openai.com"))
        return ChatProvider::openAI;
    if (h == QStringLiteral("api.deepseek.com"))
        return ChatProvider::deepSeek;
    if (h == QStringLiteral("api.siliconflow.cn") || h == QStringLiteral("api.siliconflow.com"))
        return ChatProvider::siliconFlow;
    return ChatProvider::other;
}

// A model is left out only when its settings entry says so; one without an entry counts as
// enabled. With models a, b, c and an entry turning b off, the result is a, c. The order of models
// is kept, and settings for names not in models have no effect.
QStringList APIConnection::enabledModels() const
{
    QStringList out;
    for (const QString& model : models) {
        if (modelSettings) {
            auto it = modelSettings->constFind(model);
            if (it != modelSettings->constEnd() && !it->enabled)
                continue;
        }
        out.append(model);
    }
    return out;
}
