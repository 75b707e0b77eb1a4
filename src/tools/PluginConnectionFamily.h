#pragma once

#include "tools/ToolFamily.h"

class MCPTools;

// connect_plugin: the model asks to connect one catalog plugin by its id. The
// user is asked in every access mode; a sign-in in the browser follows when
// the plugin needs one. The desk page the connection would show is not applied.
class PluginConnectionFamily : public ToolFamily {
public:
    explicit PluginConnectionFamily(MCPTools& tools) : m_tools(tools) {}

    static inline const QString name = QStringLiteral("connect_plugin");

    ToolPlace place() const override { return ToolPlace::pluginConnection; }
    bool handles(const QString& tool) const override { return tool == name; }
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

private:
    MCPTools& m_tools;
};
