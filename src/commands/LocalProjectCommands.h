#pragma once

#include "commands/LocalChatAction.h"
#include "commands/LocalCommands.h"
#include "store/QueuedTurn.h"

#include <QCoroTask>
#include <QString>

class Workspace;

// The local commands that read the MCP registry or start programs: the MCP
// status and live check, the project overview and the five project actions.
// Those that start programs ask first unless tools are allowed for the turn.
// Main thread only.
namespace localprojectcommands {

// Carries out a mcpStatus, mcpCheck, projectOverview or project action in
// the run of run.context (required, as are run.allow and, for the MCP
// commands, run.mcp). Throws WorkspaceError, ApprovalDeclined, Cancelled and
// the tools' own errors.
QCoro::Task<QString> execute(Workspace& workspace, LocalChatAction action, QueuedTurn turn,
                             localcommands::RunServices run);

}  // namespace localprojectcommands
