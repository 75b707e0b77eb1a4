#pragma once

#include "provider/APIConnection.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// The editable form of one connection in the connection editor.
struct ConnectionDraft {
    QUuid id = QUuid::createUuid();
    QString name;
    QString url;
    QString key;
    QString models;  // ids separated by commas or line breaks
    bool keyQuota = false;
    std::optional<QString> priorityHost;
    QString anthropicWorkspaceID;
    QMap<QString, ConnectionModelSettings> modelSettings;
    std::optional<ConnectionProtocol> protocolOverride;

    ConnectionDraft() = default;
    ConnectionDraft(const APIConnection& connection, const QString& key);

    bool operator==(const ConnectionDraft&) const = default;

    QStringList modelIDs() const;
    std::optional<QString> host() const { return baseURLHost(url); }
    bool gatewayPriority() const;
    APIConnection configuration() const;
};
