#pragma once

#include <QJsonObject>

// Rewrites an MCP tool's input schema into the plain object-schema form
// providers accept: local references resolved, unsupported keys dropped
// (more of them for gemini), bounded in depth and size.
class MCPParameterSchema {
public:
    static QJsonObject normalized(const QJsonObject& schema, bool gemini);
};
