#pragma once

#include "provider/OfficialCLIEngine.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// Per-model alias, note and enabled flag of a connection.
struct ConnectionModelSettings {
    QString alias;
    QString note;
    bool enabled = true;

    bool operator==(const ConnectionModelSettings&) const = default;
    QJsonObject toJson() const;
    static ConnectionModelSettings fromJson(const QJsonObject& object);
};

// A forced wire protocol, stored by its raw text.
enum class ConnectionProtocol { chatCompletions, responses };

namespace connectionprotocol {
QString rawValue(ConnectionProtocol protocol);
std::optional<ConnectionProtocol> fromRaw(const QString& raw);
}  // namespace connectionprotocol

// The provider family of a connection, from the host of its base URL.
enum class ChatProvider { openAI, deepSeek, siliconFlow, other };

// One model-provider connection, as stored under "Halvex.apiConnections".
struct APIConnection {
    QUuid id;
    QString name;
    QString baseURL;
    QStringList models;
    std::optional<bool> gatewaySupportsPriority;
    std::optional<bool> reportsKeyQuota;
    std::optional<QString> tsOwnerID;
    std::optional<QString> anthropicWorkspaceID;
    std::optional<QMap<QString, ConnectionModelSettings>> modelSettings;
    std::optional<ConnectionProtocol> protocolOverride;

    bool operator==(const APIConnection&) const = default;

    QJsonObject toJson() const;
    static APIConnection fromJson(const QJsonObject& object);

    ChatProvider chatProvider() const;
    std::optional<OfficialCLIEngine> cliEngine() const { return officialengine::fromAddress(baseURL); }
    bool isOfficialEngine() const { return cliEngine().has_value(); }
    // The models in order, without those whose settings say enabled false.
    QStringList enabledModels() const;
};

// The lower-case host of a base-URL text (trimmed, parsed strictly), or nullopt.
std::optional<QString> baseURLHost(const QString& text);
