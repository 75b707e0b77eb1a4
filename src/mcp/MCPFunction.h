#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// One tool of an MCP server as last fetched: its own name, its description and
// the UTF-8 JSON text of its input schema.
struct MCPFunction {
    QString name;
    QString description;
    QByteArray schema;

    bool operator==(const MCPFunction&) const = default;

    // "schema" is stored as Base64 of its bytes.
    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static MCPFunction fromJson(const QJsonValue& value);
};
