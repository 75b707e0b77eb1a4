#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"
#include "projects/ProjectAction.h"
#include "projects/SavedProjectCommand.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The project tool family as tool dispatch calls it: inspect_project,
// search_project_text and the five project actions.
namespace ProjectToolCalls {

// The seven schemas: inspect_project, search_project_text, then the actions in case order.
QJsonArray definitions();
bool handles(const QString& name);

// The "path" of an inspect_project call when it is a string; any other type counts as absent.
std::optional<QString> overridePath(const QJsonObject& arguments);

// The step line a successful call adds under "运行中": "已搜索项目内容" for the
// search, the action's title for an action, nothing for inspect_project.
std::optional<QString> successStep(const QString& name);

// The approval of a project action: the ordinary card, with the explicit-choice
// flag set (true for deploy) so that switching the access mode does not answer it.
using ActionApproveCallback =
    std::function<QCoro::Task<>(QString action, QString target, QString icon, bool explicitChoice)>;

struct Call {
    QString name;
    QJsonObject arguments;
    std::optional<QString> directory;  // the turn's working folder
    QStringList roots;                 // the turn's project folders
    Access mode = Access::ask;
    QList<SavedProjectCommand> saved;  // the history's saved project commands
};

struct Hooks {
    ApproveCallback approve;              // inspect_project and search_project_text
    ActionApproveCallback approveAction;  // the five actions
    // Build and test: the command text with the action's title (the operation becomes a shell step).
    std::function<void(const QString& command, const QString& title)> onCommand;
    projectaction::ResultCallback onResult;
    // Build and test in the scoped mode: what a confined line's layer wrote.
    confinedcommand::AppliedCallback onApplied;
    // A successful call's step line (successStep); the dispatcher writes it under "运行中".
    std::function<void(const QString& step)> onStep;
    CancellationToken cancellation = CancellationToken::none();
};

// Runs one call of the family and returns the text for the model. Actions
// without a working folder throw WorkspaceError "请先选择项目工作目录。" before
// anything runs; errors of the family pass through unchanged.
QCoro::Task<QString> perform(Call call, Hooks hooks);

}  // namespace ProjectToolCalls
