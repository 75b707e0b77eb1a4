#pragma once

#include "agent/AgentRunner.h"
#include "agent/calls/AgentToolCallPhase.h"
#include "desktop/DesktopToolFamilies.h"
#include "tools/ToolHost.h"
#include "trace/Approval.h"

#include <memory>

class BackgroundCommandManager;
class CardApprovals;
class MCPTools;
class ToolApprovals;
class ToolDispatcher;
class Workspace;

// The whole agent stack over one workspace: the tool host with approval
// cards and background commands, the dispatcher with the file, shell,
// project, (when a registry is given) MCP and (when given) desktop families,
// and the runner with the tool-call phase.
class AgentRuntime {
public:
    struct Options {
        MCPTools* mcp = nullptr;                // none: no MCP family
        ToolApprovals* approvals = nullptr;     // none: approval cards in the run's session
        TerminalSessions* terminals = nullptr;  // none: no chat has a terminal
        AgentServices services;
        AgentToolCallPhase::Hooks callHooks;  // the tool-call half's services of later subsystems
        std::function<bool()> browserPluginConnected;  // none: the browser plugin is not connected
        DesktopToolServices desktop;          // no apps: no desktop or window-text family
        // Told of each approval card as it starts to wait (not with approvals given).
        std::function<void(const RunContext& context, const Approval& card)> cardShown;

        // What is left empty of the above that the app's composition must give
        // (approvals and the lock keep their defaults).
        QStringList unset() const;
    };

    explicit AgentRuntime(Workspace& workspace);
    AgentRuntime(Workspace& workspace, Options options);
    ~AgentRuntime();

    ToolHost& host() const { return *m_host; }
    ToolDispatcher& dispatcher() const { return *m_dispatcher; }
    AgentRunner& runner() const { return *m_runner; }
    BackgroundCommandManager& backgroundCommands() const { return *m_background; }
    // Options::unset() of the options the runtime was made with.
    const QStringList& unsetOptions() const { return m_unset; }

private:
    std::unique_ptr<CardApprovals> m_cards;
    std::unique_ptr<BackgroundCommandManager> m_background;
    std::unique_ptr<ToolHost> m_host;
    std::unique_ptr<ToolDispatcher> m_dispatcher;
    std::unique_ptr<AgentRunner> m_runner;
    QStringList m_unset;
};
