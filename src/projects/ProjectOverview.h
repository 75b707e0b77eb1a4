#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"
#include "projects/SavedProjectCommand.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The inspect_project tool: a read-only description of project folders (stack,
// package manager, scripts, key dependencies, deploy platforms, git branch,
// file tree, saved commands). The only child it starts is the branch query.
namespace ProjectOverview {

const QJsonObject& definition();

// roots: the turn's project folders; overridePath: the tool's "path" when it
// is a string; saved: the history's saved project commands. Asks approve
// ("查看项目配置", folders, "folder") in the ask mode, and in the scoped mode
// when a folder lies outside every root. Throws WorkspaceError, the
// callback's errors and Cancelled.
QCoro::Task<QString> report(QStringList roots, std::optional<QString> overridePath, QList<SavedProjectCommand> saved,
                            Access mode, ApproveCallback approve,
                            CancellationToken cancellation = CancellationToken::none());

}  // namespace ProjectOverview
