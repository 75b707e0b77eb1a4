#pragma once

#include "base/RunContext.h"
#include "tools/ToolApprovals.h"
#include "tools/ToolGate.h"
#include "trace/ChatOperation.h"
#include "trace/OperationCodePreview.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class BackgroundCommandManager;
class TerminalSessions;
class Workspace;
struct History;

// What tool calls use of the workspace and of the run that calls, every
// routed read and write addressed to the run's own session. Main thread only.
class ToolHost {
public:
    struct Services {
        ToolApprovals* approvals = nullptr;              // required
        BackgroundCommandManager* backgroundCommands = nullptr;  // required by the shell tools
        TerminalSessions* terminals = nullptr;          // none: no chat has a terminal
        // The built-in browser plugin is connected (the MCP registry's flag).
        std::function<bool()> browserPluginConnected;
        // Whether the Chrome native-messaging manifest is installed; default: a
        // file at one of the Chrome or Chromium manifest paths.
        std::function<bool()> chromeManifestInstalled;
        // The downloads folder of scoped artifacts; default: the user's Downloads.
        std::function<std::optional<QString>()> downloadsFolder;
    };

    ToolHost(Workspace& workspace, Services services);

    Workspace& workspace() const { return m_workspace; }
    const History& history() const;
    BackgroundCommandManager& backgroundCommands() const;
    TerminalSessions* terminals() const { return m_services.terminals; }

    // The switches of a call, with the workspace's live ones read now.
    ToolSwitches switches(bool useTools, bool useBrowser, bool turnTools, bool turnBrowser) const;
    bool chromeManifestInstalled() const;
    bool browserPluginConnected() const;

    // Throws Cancelled for a stopped run and TurnRedirected for a steered one.
    void checkActionBoundary(const RunContext& context) const;
    QCoro::Task<> allow(RunContext context, QString action, QString target, QString icon, bool explicitChoice = false,
                        bool loginHandoff = false);
    // The approval callback handed to families: an ordinary card.
    QCoro::Task<> approve(RunContext context, QString action, QString target, QString icon);

    // The run's status line and step, as the turn lifecycle reports them (runprogress::update).
    void updateRun(const RunContext& context, const QString& status, const std::optional<QString>& step);
    std::optional<QUuid> currentRun(const RunContext& context) const;
    std::optional<ChatOperation> runOperation(const RunContext& context) const;
    void setRunOperation(const RunContext& context, std::optional<ChatOperation> operation);
    // Makes the current operation a shell step of command; nothing without one.
    void describeShellOperation(const RunContext& context, const QString& command, const QString& title);

    // A new OutputFile of the current run at the front of the history (once per run and path).
    void recordOutput(const RunContext& context, const QString& path, const QUuid& conversation);
    // The whole written file compared with the path's first state in this session.
    OperationCodePreview snapshotAfterWrite(const RunContext& context, const QString& path,
                                            const std::optional<QString>& previous, const QString& content);
    // The conversation's own delivered text files directly in its artifact folder or in Downloads.
    QSet<QString> scopedArtifacts(const QUuid& conversation) const;
    // The folder "作品-<UUID>" of the conversation under the managed projects root.
    QString artifactFolder(const QUuid& conversation) const;

    QCoro::Task<bool> persist();

private:
    Workspace& m_workspace;
    Services m_services;
};
