#pragma once

#include "mcp/MCPFunction.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <optional>

// One configured MCP server: a remote endpoint (https, or http on loopback) or
// a local program (a file URL) with its arguments.
struct MCPServer {
    QUuid id;
    QString name;
    QUrl endpoint;
    bool enabled = true;
    bool hasToken = false;
    QUuid revision;
    QList<MCPFunction> tools;
    std::optional<bool> browserGrant;
    std::optional<QStringList> arguments;
    std::optional<bool> discovered;
    std::optional<QStringList> staleToolNames;

    bool operator==(const MCPServer&) const = default;

    bool isLocal() const { return endpoint.isLocalFile(); }
    // Nothing when disabled; otherwise the tools not held back, in stored order.
    QList<MCPFunction> availableTools() const;

    QJsonObject toJson() const;
    // Fields id to tools are required. Throws JsonDecodeError.
    static MCPServer fromJson(const QJsonValue& value);
};
