#pragma once

#include "tools/ToolFamily.h"

class MCPTools;

// The tools of the user's MCP servers, under their model-facing names: the
// registry answers which names it exposes, asks its own approval and calls
// the server; a successful call leaves the step "已调用 MCP 工具".
class MCPToolFamily : public ToolFamily {
public:
    explicit MCPToolFamily(MCPTools& registry) : m_registry(registry) {}

    ToolPlace place() const override { return ToolPlace::mcp; }
    bool handles(const QString& name) const override;
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    std::optional<QJsonObject> gatewayForm(const QJsonObject& definition) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

private:
    MCPTools& m_registry;
};
