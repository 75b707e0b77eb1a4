#pragma once

#include "base/Access.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

class BackgroundCommandManager;

// What the tool dispatch reads, asks and runs for the two shell tools.
namespace AgentShell {

// The arguments of one run_command call as the dispatch uses them.
struct RunCommandCall {
    QString command;  // trimmed, 1 to 16,000 UTF-8 bytes
    std::optional<QString> cwd;
    bool background = false;
    qint64 waitMs = 2200;     // passed on unclamped; the manager bounds the wait
    int timeoutSeconds = 120;  // clamped to 5..300

    // Throws WorkspaceError "请提供有效的非空 shell 命令。".
    static RunCommandCall parse(const QJsonObject& arguments);
};

// One approval card for a shell command.
struct ShellApproval {
    QString action;
    QString target;
    QString icon;
    // Only the user's own choice answers it; switching to full access does not.
    bool explicitChoice = false;

    bool operator==(const ShellApproval&) const = default;
};

// How run_command runs one command: the card it shows first, if any, and
// whether it then runs confined.
struct ShellPlan {
    std::optional<ShellApproval> approval;
    // Card-less in the scoped mode: only ever inside the confinement.
    bool confined = false;

    bool operator==(const ShellPlan&) const = default;
};

// The plan for command in folder (the resolved run folder): a risky command
// asks in every mode with an explicit choice; "请求批准" asks always; "帮我批准"
// runs a foreground read-only diagnostic inside one of roots without a card
// but confined, and asks for it like any other command when confinement is
// not available; "完全访问" never asks. What runs after a card, and every
// command of the full access, runs unconfined. Throws the failure of
// LocalFiles::resolved for a run folder that cannot be resolved in the
// scoped mode.
ShellPlan planFor(const QString& command, bool background, const QString& folder, Access mode, const QStringList& roots,
                  bool confinementAvailable);

// Runs one manage_background_command call for conversation: "list" (its
// tasks), "status" and "stop" (any task by task_id). Throws WorkspaceError for
// a missing task_id, an unknown action or an unknown task.
QCoro::Task<QString> manageBackgroundCommand(QJsonObject arguments, BackgroundCommandManager& manager, QUuid conversation);

}  // namespace AgentShell
