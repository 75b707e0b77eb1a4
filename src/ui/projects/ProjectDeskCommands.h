#pragma once

#include "base/CancellationToken.h"
#include "base/StoredUrl.h"
#include "projects/ProjectAction.h"
#include "projects/SavedProjectCommand.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

class Workspace;
struct History;

// What the project page runs and stores for its working folder.
namespace projectdesk {

inline constexpr double kTimeoutSeconds = 120;

// "退出码 ", the status, a line break, then the output.
QString exitReport(int status, const QString& output);

// The typed command through a login zsh in folder ("/bin/zsh -lc" and the trimmed text).
QCoro::Task<QString> runTyped(QString folder, QString command, CancellationToken cancellation);
// The first command line of the action in folder.
QCoro::Task<QString> runAction(ProjectAction action, QString folder, CancellationToken cancellation);

// "tamsel/" and the first 8 hexadecimal digits of a new UUID, lower-cased.
QString worktreeBranch();
// git worktree add -b <new branch> <location> HEAD in folder; on status 0
// the location becomes the working folder (useProject). Returns the report.
QCoro::Task<QString> addWorktree(Workspace& workspace, QString folder, QString location,
                                 CancellationToken cancellation);

// The saved commands of the folder, by its exact URL, in stored order.
QList<SavedProjectCommand> savedCommands(const History& history, const StoredUrl& folder);
// Replaces the folder's entry of the trimmed title (a new id, at the end) and saves.
// Nothing for an empty trimmed title or an empty command.
QCoro::Task<bool> saveCommand(Workspace& workspace, StoredUrl folder, QString title, QString command);
// Removes every entry with the id and saves.
QCoro::Task<bool> removeCommand(Workspace& workspace, QUuid id);

// Opens the folder in the desktop's terminal (x-terminal-emulator, detached).
// An empty text on success, else the notice to show.
QString openSystemTerminal(const QString& folder);

}  // namespace projectdesk
