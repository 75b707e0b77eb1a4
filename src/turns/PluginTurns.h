#pragma once

#include "mcp/CatalogPlugin.h"
#include "store/QueuedTurn.h"

#include <optional>

class MCPTools;
class TurnLifecycle;

// A chat message that asks to connect a catalog plugin ("连接 GitHub",
// "connect to Slack") runs the connection as its own work instead of a model
// turn: "正在连接 …" while it signs in, then "… 已连接。".
namespace pluginturns {

// The plugin a turn's own text asks for; none with images or attached files.
std::optional<CatalogPlugin> requestedPlugin(const QueuedTurn& turn);
// Registers the classifier stage and the work with the lifecycle.
void install(TurnLifecycle& turns, MCPTools& tools);

}  // namespace pluginturns
