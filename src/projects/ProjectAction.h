#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"
#include "confined/ConfinedCommand.h"
#include "projects/process/ProjectResult.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The five project actions the model calls without arguments.
enum class ProjectAction { status, diff, build, test, deploy };

namespace projectaction {

// The command lines of one action: every line runs executable with its arguments, no shell.
struct CommandLines {
    QString executable;
    QList<QStringList> lines;  // never empty

    // Each line as the executable and its arguments joined by spaces; lines joined by "\n".
    QString text() const;
    bool operator==(const CommandLines&) const = default;
};

using CommandCallback = std::function<void(const QString& commandText)>;
using ResultCallback = std::function<void(const ProjectResult& result)>;

const QList<ProjectAction>& allActions();
// The tool name: "git_status", "git_diff", "build_project", "test_project", "deploy_project".
QString rawValue(ProjectAction action);
// Exact match of a tool name only.
std::optional<ProjectAction> fromRawValue(const QString& name);
// "Git 状态", "查看差异", "构建项目", "运行测试", "执行项目部署脚本".
QString title(ProjectAction action);

// The five function-tool schemas, in case order.
const QJsonArray& definitions();

// What the action runs in folder, detected from marker files directly in it.
// forExecution picks the form of the unittest lines. Throws WorkspaceError
// when nothing runnable is found.
CommandLines commands(ProjectAction action, const QString& folder, bool forExecution);

// Runs one line of commands(action, folder) unconfined, with standard error in
// the output: the git actions through projectgit::run, the others as they are.
QCoro::Task<ProjectResult> runLine(ProjectAction action, QString folder, CommandLines lines, qsizetype line,
                                   double timeoutSeconds, bool captureTerminalTail,
                                   CancellationToken cancellation = CancellationToken::none());

// Runs the action in folder and returns the report for the model. Asks
// approve (title, folder + "\n" + command text, "terminal") for deploy always
// and for every action in the ask mode; in the scoped mode the others run
// without a card inside confinedcommand::run with folder writable, and ask
// when confinement is not available. Build and test call onCommand once and
// onResult after every line, with the terminal tail captured. A non-zero
// status throws ProjectCommandFailure; git outside a repository answers with
// a plain text. Errors of approve and of the runner pass through unchanged.
// onApplied gets what each confined line's layer wrote.
QCoro::Task<QString> perform(ProjectAction action, QString folder, Access mode, double timeoutSeconds,
                             CommandCallback onCommand, ResultCallback onResult, ApproveCallback approve,
                             CancellationToken cancellation = CancellationToken::none(),
                             confinedcommand::AppliedCallback onApplied = {});

}  // namespace projectaction
