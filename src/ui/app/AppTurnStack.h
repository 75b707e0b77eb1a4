#pragma once

#include "ui/chat/ChatTurnActions.h"

#include <QObject>
#include <memory>

class AgentRuntime;
class Browser;
class BrowserFrameRefresh;
class ChromeCardAttention;
class ChromePanelSync;
class DesktopApps;
class DesktopPermissionGate;
class EnvironmentGrounding;
class WindowText;
class FileDialogSavePanel;
class Keychain;
class MCPTools;
class ProjectTerminalSessions;
class QWidget;
class TurnLifecycle;
class TurnRecoveries;
class ScheduledTurns;
class UserDefaults;
class VisualFeeders;
class Workspace;

// The app's road from the composer to the model: the MCP registry, the
// in-app browser, the agent stack with the save, browser and Chrome tools, the turn lifecycle, its recoveries, the
// start of scheduled jobs and the Chrome side-panel sync (made before the Workspace loads). The
// windows over the workspace take their chat turn operations from it.
class AppTurnStack : public QObject {
    Q_OBJECT
public:
    // The MCP registry keeps its secrets in keychain; window parents the save panel; environment
    // gives a turn's first round its snapshot of the machine (the running desktop's when null).
    AppTurnStack(Workspace& workspace, UserDefaults& defaults, Keychain& keychain, QWidget* window,
                 EnvironmentGrounding* environment = nullptr, QObject* parent = nullptr);
    ~AppTurnStack() override;

    AgentRuntime& runtime() const { return *m_runtime; }
    TurnLifecycle& turns() const { return *m_turns; }
    TurnRecoveries& recoveries() const { return *m_recoveries; }
    MCPTools& mcp() const { return *m_mcp; }
    // The in-app browser, shared by its tools, the pane and the frames.
    Browser& browser() const { return *m_browser; }
    BrowserFrameRefresh& browserFrames() const { return *m_browserFrames; }
    VisualFeeders& visualFeeders() const { return *m_visual; }
    // The chat columns' turn operations: the lifecycle, message versions and reply continuation.
    chatturns::Services chatTurns() const;

    // Scans the desktop's folders before the first turn needs them; the app
    // calls it once its window has painted, so the scan does not slow that.
    void warmEnvironment();

    // Ends every background command's process group (the app is quitting);
    // the ones still left die with the stack.
    void stopBackgroundCommands();

private:
    std::unique_ptr<MCPTools> m_mcp;
    std::unique_ptr<Browser> m_browser;
    std::unique_ptr<BrowserFrameRefresh> m_browserFrames;
    std::unique_ptr<FileDialogSavePanel> m_panel;
    std::unique_ptr<ProjectTerminalSessions> m_terminals;
    std::unique_ptr<DesktopApps> m_desktop;
    std::unique_ptr<WindowText> m_windowText;
    std::unique_ptr<VisualFeeders> m_visual;
    std::unique_ptr<DesktopPermissionGate> m_permissions;
    // Before the runtime, whose cards it is told of.
    std::unique_ptr<ChromeCardAttention> m_chromeAttention;
    std::unique_ptr<AgentRuntime> m_runtime;
    AgentRuntime* m_runtimeRef = nullptr;
    EnvironmentGrounding* m_grounding = nullptr;
    std::unique_ptr<TurnLifecycle> m_turns;
    std::unique_ptr<TurnRecoveries> m_recoveries;
    std::unique_ptr<ScheduledTurns> m_scheduled;
    std::unique_ptr<ChromePanelSync> m_chromePanel;
};
