#pragma once

#include "platform/ChildProcess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

// The model's two shell tools, run_command and manage_background_command:
// their schemas, the folder a command runs in, the commands that always need
// an explicit confirmation, the read-only diagnostics that may skip approval in
// the scoped mode, and the environment of background shell commands.
namespace AgentShell {

// The run_command and manage_background_command schemas, in that order; the
// run_command description names the shell of program().
const QJsonArray& definitions();

// The shell the model's commands run in ("-lc" and the command): "/bin/zsh"
// when it can run, else the account's login shell, else "/bin/sh".
QString program();
// The same rule over the given checks (for tests).
QString program(const std::function<bool(const QString&)>& runnable, const QString& loginShell);

// The folder a command runs in: path (trimmed) against the bound folder or the
// home folder. Throws WorkspaceError "指定的工作目录不存在：" + path, or the
// failure of LocalFiles::resolved.
QString resolveDirectory(const std::optional<QString>& path, const std::optional<QString>& boundDirectory);

struct Confirmation {
    bool needed = false;
    QString reason;
};

// Whether the command needs the user's explicit confirmation in every access
// mode, and why (the first matching rule decides).
Confirmation requiresExplicitConfirmation(const QString& command);

// Whether the command is a read-only diagnostic of the fixed whitelist whose
// operands stay inside directory and name no credentials (recursive searches:
// nothing under their trees either).
bool isSafeReadOnlyDiagnostic(const QString& command, const std::optional<QString>& directory);

// The action of a manage_background_command call: the trimmed "action", else
// "status" when "task_id" is a non-empty string, else "list".
QString managementAction(const QJsonObject& arguments);

// The environment of background shell commands: the app's own with the tool
// folders in front of PATH, Git kept from prompting and taking optional
// locks, CI=true unless inherited, FORCE_COLOR=0.
ChildEnvironment environment();
// The same built from a given environment and home folder.
ChildEnvironment environment(const ChildEnvironment& inherited, const QString& home);

}  // namespace AgentShell
