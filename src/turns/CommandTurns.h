#pragma once

#include <memory>

class ChromeTabPlugin;
class MCPTools;
class ToolHost;
class TurnLifecycle;

// The local answers on a lifecycle: the classifier's local-action, Chrome
// diagnosis and identity stages, and the answers start gives without a model
// (clock and model status, identity, roll-call receipts), then the works of
// their own runs: the terminal command, the local command and the Chrome
// diagnosis, in this order.
namespace commandturns {

struct Services {
    ToolHost* host = nullptr;  // asks the approval cards; none: cards of its own
    MCPTools* mcp = nullptr;   // none: the MCP commands are not available
    std::shared_ptr<const ChromeTabPlugin> chrome;  // none: no Chrome diagnosis
    double terminalTimeoutSeconds = 120;
};

void install(TurnLifecycle& turns, Services services = {});

}  // namespace commandturns
