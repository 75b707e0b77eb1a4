#pragma once

#include "base/CancellationToken.h"
#include "drive/DriveGrant.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/CustomizationSelection.h"
#include "mcp/MCPTools.h"

#include <QCoroTask>
#include <QSet>
#include <QUuid>
#include <optional>

// Connects catalog plugins: the ones the app serves itself through the
// hooks, the others by a browser sign-in and a verified registry entry.
class MCPPluginConnector {
public:
    MCPPluginConnector(MCPTools& tools, const MCPTools::PluginHooks& hooks);

    const QSet<QString>& connecting() const { return m_connecting; }
    // Returns the desk page to show; login defaults to the hooks' browser sign-in.
    QCoro::Task<CustomizationSelection> connect(CatalogPlugin plugin, bool reconnect, MCPTools::Login login,
                                                CancellationToken token);
    // Verifies the plugin's endpoint with the token, then stores or updates its entry; returns its id.
    QCoro::Task<QUuid> installCatalog(CatalogPlugin plugin, QString token, std::optional<DriveGrant> grant,
                                      CancellationToken cancel);

private:
    MCPTools& m_tools;
    const MCPTools::PluginHooks& m_hooks;
    QSet<QString> m_connecting;
};
