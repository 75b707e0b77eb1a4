/*
 * Runs processes for a working folder and keeps its saved commands in the workspace history. The
 * three process coroutines wait for a result and turn it into one text made of the exit status and
 * the output, so a failing command is reported as text and not as an exception. addWorktree also
 * prepares the target directory, tidies it up on failure and switches the working folder on
 * success. The saved-command functions edit the history first and then persist it, returning what
 * persist reports.
 */
#include "ui/projects/ProjectDeskCommands.h"

#include "base/Text.h"
#include "platform/GitCommand.h"
#include "projects/git/ProjectGit.h"
#include "projects/process/ProjectProcess.h"
#include "store/ConversationFolder.h"
#include "store/History.h"
#include "store/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace projectdesk {

// Status 1 with output "no such file" gives "退出码 1", a line break and "no such file". Empty output
// still leaves the line break.
QString exitReport(int status, const QString& output)
{
    return QStringLiteral("退出码 ") + QString::number(status) + u'\n' + output;
}

// The whole line is one argument after -lc, so zsh itself interprets pipes, quotes and variables.
// The parameters are taken by value because the coroutine still needs them after the caller has
// returned.
QCoro::Task<QString> runTyped(QString folder, QString command, CancellationToken cancellation)
{
    const QString line = text::trimmed(command);
    const ProjectResult result = co_await ProjectProcess::run(QStringLiteral("/bin/zsh"), {QStringLiteral("-lc"), line},
                                                              folder, kTimeoutSeconds, false, std::nullopt, cancellation);
    co_return exitReport(result.status, result.output);
}

QCoro::Task<QString> runAction(ProjectAction action, QString folder, CancellationToken cancellation)
{
    // The index 0 passed below picks the first of these lines, so the list must not be empty.
    const projectaction::CommandLines lines = projectaction::commands(action, folder, false);
    const ProjectResult result =
        co_await projectaction::runLine(action, folder, lines, 0, kTimeoutSeconds, false, cancellation);
    co_return exitReport(result.status, result.output);
}

QString worktreeBranch()
{
    // WithoutBraces matters: with braces, the first 8 characters would start with "{". A UUID
    // beginning 3F2A9C10- gives "tamsel/3f2a9c10"; the first group has exactly 8 digits, so no
    // hyphen gets in.
    return QStringLiteral("tamsel/") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

QCoro::Task<QString> addWorktree(Workspace& workspace, QString folder, QString location, CancellationToken cancellation)
{
    // The new worktree's folder is made here, so the confined git is shown it alone to fill.
    const bool made = QDir().mkdir(location);
    // Git gets write access to the repository, since a new branch and worktree are recorded there,
    // and to the target directory once that is known to be a real one.
    projectgit::Access access;
    access.writesRepository = true;
    QString target = location;
    // mkdir also fails when the directory is already there, so the test looks at what exists now
    // and not at made. A symbolic link is not added to the writable paths. The canonical path goes
    // both to the access list and to git, so the two name the same place even when a parent
    // directory is a link.
    if (QFileInfo(location).isDir() && !QFileInfo(location).isSymLink()) {
        target = QFileInfo(location).canonicalFilePath();
        access.writable.append(target);
    }
    ProjectResult result;
    try {
        result = co_await projectgit::run(
            folder, {},
            {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-b"), worktreeBranch(), target, QStringLiteral("HEAD")},
            kTimeoutSeconds, projectgit::Output::merged, access, cancellation);
    } catch (...) {
        // Only a directory created by this call is removed, and rmdir succeeds only on an empty
        // one, so files already written there stay. The exception then goes on to the caller.
        if (made)
            QDir().rmdir(location);
        throw;
    }
    if (result.status != 0 && made)
        QDir().rmdir(location);
    if (result.status == 0)
        co_await conversationfolder::useProject(workspace, StoredUrl::fromLocalPath(location, true));
    co_return exitReport(result.status, result.output);
}

QList<SavedProjectCommand> savedCommands(const History& history, const StoredUrl& folder)
{
    QList<SavedProjectCommand> kept;
    // A history without a command list is read as an empty list.
    for (const SavedProjectCommand& command : history.projectCommands.value_or(QList<SavedProjectCommand>{}))
        if (command.directory == folder)
            kept.append(command);
    return kept;
}

QCoro::Task<bool> saveCommand(Workspace& workspace, StoredUrl folder, QString title, QString command)
{
    const QString name = text::trimmed(title);
    if (name.isEmpty() || command.isEmpty())
        co_return false;
    workspace.modifyHistory([&](History& history) {
        QList<SavedProjectCommand> list = history.projectCommands.value_or(QList<SavedProjectCommand>{});
        // Dropping the old entry before appending keeps titles unique within a folder. Saving
        // "build" again replaces this folder's "build", while another folder's "build" stays.
        list.removeIf([&](const SavedProjectCommand& saved) { return saved.directory == folder && saved.title == name; });
        list.append(SavedProjectCommand{QUuid::createUuid(), folder, name, command});
        history.projectCommands = list;
    });
    co_return co_await workspace.persist();
}

QCoro::Task<bool> removeCommand(Workspace& workspace, QUuid id)
{
    // An absent list stays absent. The history is persisted even when no entry had the id.
    workspace.modifyHistory([&](History& history) {
        if (history.projectCommands)
            history.projectCommands->removeIf([&](const SavedProjectCommand& saved) { return saved.id == id; });
    });
    co_return co_await workspace.persist();
}

QString openSystemTerminal(const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (program.isEmpty())
        return QStringLiteral("找不到系统终端。");
    // Started detached, the terminal keeps running after this program ends. The folder is passed
    // as its working directory, not as an argument.
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {}, folder, &pid))
        return QStringLiteral("无法打开系统终端：") + program;
    return QString();
}

}  // namespace projectdesk
