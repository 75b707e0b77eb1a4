/*
 * Carries out the model's working-folder and shell calls. perform picks a coroutine by tool name;
 * it settles the folder, asks for approval where the access mode or the shell plan calls for it,
 * does the work and returns text for the model. bind writes the turn's directory and roots, and
 * later calls of the same turn resolve and limit their work by them. Progress goes through the
 * host to the run's status and its current step. Refusals and missing sessions or commands leave
 * as exceptions rather than as text.
 */
#include "tools/ShellTools.h"

#include "base/Errors.h"
#include "base/Json.h"
#include "confined/ConfinedCommand.h"
#include "files/BoundFolders.h"
#include "projects/LocalProject.h"
#include "projects/ProjectOverview.h"
#include "projects/process/ProjectCommandFailure.h"
#include "projects/process/ProjectProcess.h"
#include "shell/AgentShell.h"
#include "shell/BackgroundCommandManager.h"
#include "shell/ShellToolCall.h"
#include "store/AppliedFileSteps.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "tools/ApplyToldStep.h"
#include "tools/TerminalSessions.h"
#include "tools/ToolHost.h"
#include "tools/ToolSchemas.h"

namespace {

const QString kBind = QStringLiteral("bind_project_directory");
const QString kRun = QStringLiteral("run_command");
const QString kManage = QStringLiteral("manage_background_command");
const QString kTerminal = QStringLiteral("read_terminal_output");
const QString kSaved = QStringLiteral("run_saved_project_command");
// This file only compares against this text, in backgroundOutput, so it has to stay identical to
// what is stored as a step's detail; otherwise the output of a hidden command would be shown.
const QString kHidden = QStringLiteral("命令参数已隐藏");

// Absent and non-string values both give none, while an empty string is still a value.
std::optional<QString> textArgument(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole text; "/a/b" gives "b" and a
// path ending in a slash gives an empty name.
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The folder first, then the earlier roots, the first of each standardised path.
QStringList withFront(const QString& folder, const QStringList& roots)
{
    QStringList result;
    QSet<QString> seen;
    QStringList all{folder};
    all.append(roots);
    for (const QString& path : all) {
        // The standardised form serves only as the key for duplicates; the path is kept as it was
        // spelled. A path whose key is empty is dropped. Folder /b with roots /a, /b, /c gives /b,
        // /a, /c.
        const QString key = projectpaths::standardized(path);
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        result.append(path);
    }
    return result;
}

// What the first wait of a background command leaves on the step.
void backgroundOutput(ToolHost* host, const RunContext& context, const std::optional<QString>& preview,
                      std::optional<qint32> exitCode)
{
    // This is a copy, so the changes below count only once setRunOperation stores it. A run
    // without a current step is left alone.
    std::optional<ChatOperation> operation = host->runOperation(context);
    if (!operation)
        return;
    // A step whose command is hidden must not reveal it through its output, so the placeholder
    // replaces the preview even when there was none.
    if (operation->detail == kHidden)
        operation->outputPreview = QStringLiteral("命令输出已隐藏");
    else
        operation->outputPreview = preview;
    operation->exitCode = exitCode;
    // Without an exit code the state stays as it was; code 0 makes the step applied and any other
    // code failed.
    if (exitCode)
        operation->state = *exitCode != 0 ? ChatOperation::State::failed : ChatOperation::State::applied;
    host->setRunOperation(context, std::move(operation));
}

const QString kTerminalMissing = QStringLiteral("本次对话还没有终端输出。可以在聊天菜单选择「显示或隐藏终端」。");
const QString kSavedMissing = QStringLiteral("项目命令已移除或当前目录已改变。");

}  // namespace

// perform sends every name it does not test itself to runSaved, so a name added here also needs a
// branch there.
bool ShellTools::handles(const QString& name) const
{
    return name == kBind || name == kRun || name == kManage || name == kTerminal || name == kSaved;
}

QList<SavedProjectCommand> ShellTools::savedCommands(const History& history, const QString& folder)
{
    QList<SavedProjectCommand> kept;
    // An empty key matches nothing; without that test, commands whose directory also standardises
    // to nothing would be taken as belonging here.
    const QString key = projectpaths::standardized(folder);
    for (const SavedProjectCommand& command : history.projectCommands.value_or(QList<SavedProjectCommand>{})) {
        if (!key.isEmpty() && projectpaths::standardized(command.directory) == key)
            kept.append(command);
    }
    return kept;
}

QList<SlottedSchema> ShellTools::definitions(const ToolListRequest& request) const
{
    QList<SlottedSchema> list{{ToolSlot::workingFolder, toolschemas::bindProjectDirectory()}};
    for (const QJsonValue& schema : AgentShell::definitions())
        list.append({ToolSlot::shell, schema.toObject()});
    list.append({ToolSlot::terminal, toolschemas::readTerminalOutput()});
    // The saved-command schema lists the ids and titles of this folder's commands, so it depends
    // on the folder and is left out when there are none. The ids are written with json::idString,
    // the form runSaved compares with.
    if (request.directory) {
        QList<std::pair<QString, QString>> entries;
        for (const SavedProjectCommand& command : savedCommands(m_host.history(), *request.directory))
            entries.append({json::idString(command.id), command.title});
        if (!entries.isEmpty())
            list.append({ToolSlot::savedCommands, toolschemas::runSavedProjectCommand(entries)});
    }
    return list;
}

QCoro::Task<QString> ShellTools::perform(ToolCall& call)
{
    const QString& name = call.name();
    if (name == kBind)
        co_return co_await bind(call);
    if (name == kRun)
        co_return co_await runCommand(call);
    if (name == kManage)
        co_return co_await AgentShell::manageBackgroundCommand(call.arguments(), call.host.backgroundCommands(),
                                                               call.conversation());
    if (name == kTerminal)
        co_return co_await readTerminal(call);
    co_return co_await runSaved(call);
}

QCoro::Task<QString> ShellTools::bind(ToolCall& call)
{
    const QString folder = AgentShell::resolveDirectory(textArgument(call.arguments(), QStringLiteral("path")),
                                                        call.turn.directory);
    // Approval comes before any change: a declined card throws out of allow, and the turn, the
    // conversation and the history keep their old folder.
    if (call.mode() != Access::full) {
        const QString action = QStringLiteral("绑定项目工作目录");
        const QString icon = QStringLiteral("folder");
        co_await call.host.allow(call.context, action, folder, icon);
    }
    call.turn.directory = folder;
    // The new folder goes to the front and the earlier roots stay, so binding a second folder
    // widens the turn's roots instead of replacing them.
    call.turn.roots = withFront(folder, call.turn.roots);

    Workspace& workspace = call.host.workspace();
    const StoredUrl url = StoredUrl::fromLocalPath(folder, true);
    const QUuid conversation = call.conversation();
    // The history's general directory follows only when this conversation is the selected one, so
    // a bind made by a chat in the background does not move the folder of the chat in view.
    const bool selected = workspace.selected() == conversation;
    workspace.modifyHistory([&](History& history) {
        // The conversation may have gone while the card was open, in which case there is nothing
        // to bind in the history.
        if (Conversation* found = history.conversation(conversation))
            found->projectFolder = url;
        if (selected)
            history.directory = url;
    });
    co_await call.host.persist();
    call.host.updateRun(call.context, runstatus::running, QStringLiteral("已绑定工作目录 ") + lastComponent(folder));

    const QList<SavedProjectCommand> saved =
        call.host.history().projectCommands.value_or(QList<SavedProjectCommand>{});
    ToolHost* host = &call.host;
    const RunContext context = call.context;
    // The report is asked for with full access whatever the call's mode, since by now the folder
    // was either approved above or the mode was already full. It covers all roots of the turn, not
    // just the new folder.
    const QString overview = co_await ProjectOverview::report(
        call.turn.roots, std::nullopt, saved, Access::full,
        [host, context](QString action, QString target, QString icon) {
            return host->approve(context, std::move(action), std::move(target), std::move(icon));
        },
        call.context.cancellation);
    co_return QStringLiteral("已将当前对话的工作目录绑定为：") + folder + QStringLiteral("\n\n") + overview;
}

QCoro::Task<QString> ShellTools::runCommand(ToolCall& call)
{
    const AgentShell::RunCommandCall command = AgentShell::RunCommandCall::parse(call.arguments());
    const QString folder = AgentShell::resolveDirectory(command.cwd, call.turn.directory);
    // Only the scoped mode asks whether confinement is available; in the other modes the && stops
    // early and the plan is made without it.
    const bool confinable = call.mode() == Access::scoped && co_await confinedcommand::available(call.context.cancellation);
    AgentShell::ShellPlan plan =
        AgentShell::planFor(command.command, command.background, folder, call.mode(), call.turn.roots, confinable);
    // Folders the confinement cannot vouch for (the home folder, too many entries) ask as without it.
    std::optional<confinedcommand::Confinement> confinement;
    QStringList movedFolders;  // bound folders that lead elsewhere now
    if (plan.confined) {
        confinement = co_await confinedcommand::prepare(call.turn.roots, call.context.cancellation);
        if (confinement)
            confinement->owner = call.context.runId.toString(QUuid::WithoutBraces);
        // A failed preparation means planning again with confinement ruled out, which can bring an
        // approval card the first plan did not have. The dereference of confinement further down
        // relies on this second plan not being a confined one.
        if (!confinement) {
            plan = AgentShell::planFor(command.command, command.background, folder, call.mode(), call.turn.roots, false);
            // The card says where a bound folder that is no longer the bound one leads.
            const QStringList notes = boundfolders::notes(call.turn.roots, &movedFolders);
            if (plan.approval && !notes.isEmpty())
                plan.approval->target += QStringLiteral("\n\n") + notes.join(u'\n');
        }
    }
    if (const std::optional<AgentShell::ShellApproval>& approval = plan.approval) {
        // allow throws when the user declines, so the moved folders are accepted only after a yes.
        // A plan without a card accepts none, even if some were found.
        co_await call.host.allow(call.context, approval->action, approval->target, approval->icon,
                                 approval->explicitChoice);
        // Approved where the bound folder leads now: that folder is the bound one from here on.
        for (const QString& moved : movedFolders)
            boundfolders::accept(moved);
    }
    // The waits above, the card above all, can outlast the run, so the boundary is checked once
    // more before anything is started.
    call.host.checkActionBoundary(call.context);
    QString title = QStringLiteral("执行终端命令");
    if (command.background)
        title = QStringLiteral("启动后台服务");
    // The step is described before the start because the background callback and the terminal
    // result below both fill in that same step.
    call.host.describeShellOperation(call.context, command.command, title);

    if (command.background) {
        ToolHost* host = &call.host;
        const RunContext context = call.context;
        // The callback holds the host pointer and its own copy of the context, not the call, and
        // updates the step while the returned text goes to the model.
        const QString text = co_await call.host.backgroundCommands().start(
            command.command, folder, call.conversation(), command.waitMs,
            [host, context](std::optional<QString> preview, std::optional<qint32> exitCode) {
                backgroundOutput(host, context, preview, exitCode);
            },
            call.context.cancellation);
        call.host.updateRun(call.context, runstatus::running, QStringLiteral("已启动后台服务"));
        co_return text;
    }

    const QString shell = AgentShell::program();
    // The command stays one argument after -lc, so the login shell itself parses its pipes, quotes
    // and variables.
    const QStringList arguments{QStringLiteral("-lc"), command.command};
    ProjectResult result;
    if (plan.confined) {
        // The fixed git reads of the scoped mode see the repository, read-only.
        const bool gitRead = command.command.trimmed().startsWith(QStringLiteral("git "));
        // What its layer wrote joins the turn's changed files, also when the run failed or was stopped.
        try {
            result = co_await confinedcommand::run(std::move(*confinement), shell, arguments, folder, command.timeoutSeconds, true,
                                                   gitRead ? confinedcommand::Repository::readOnly : confinedcommand::Repository::hidden,
                                                   call.context.cancellation,
                                                   appliedfilesteps::recorder(call.host.workspace(), call.context, call.conversation()));
        } catch (const ConfinedApplyTold& told) {
            // Noted on the run first, then thrown on, so the caller still gets the failure as it
            // was.
            recordApplyTold(call.host, call.context, told);
            throw;
        }
    } else {
        result = co_await ProjectProcess::run(shell, arguments, folder, command.timeoutSeconds, true, std::nullopt,
                                              call.context.cancellation);
    }
    // The step is fetched again after the run instead of being kept across the wait, so changes
    // made meanwhile are not overwritten.
    if (std::optional<ChatOperation> operation = call.host.runOperation(call.context)) {
        operation->recordTerminalResult(result.status, result.output, result.terminalTail);
        operation->recordApply(result.applyNote, result.keptVersions);
        call.host.setRunOperation(call.context, std::move(operation));
    }
    // A non-zero exit code is no error here: the model gets the report and can react to it,
    // whereas runSaved throws.
    call.host.updateRun(call.context, runstatus::running, QStringLiteral("命令退出码 ") + QString::number(result.status));
    co_return result.report();
}

QCoro::Task<QString> ShellTools::readTerminal(ToolCall& call)
{
    const std::optional<QString> directory = call.turn.directory;
    TerminalSessions* terminals = call.host.terminals();
    if (!directory || !terminals)
        throw WorkspaceError(kTerminalMissing);
    // The pointer is kept across the approval so that the session can be compared afterwards.
    const std::shared_ptr<TerminalSession> session = terminals->session(*directory, call.conversation());
    if (!session)
        throw WorkspaceError(kTerminalMissing);
    // Only the ask mode shows a card; the scoped and full modes read at once.
    if (call.mode() == Access::ask) {
        const QString action = QStringLiteral("读取本对话的终端输出并发送给模型");
        const QString icon = QStringLiteral("terminal");
        co_await call.host.approve(call.context, action, *directory, icon);
    }
    call.host.checkActionBoundary(call.context);
    // If the terminal was closed or replaced while the card was open, the approval was given for
    // another session, so its text is not handed out.
    if (terminals->session(*directory, call.conversation()) != session)
        throw WorkspaceError(QStringLiteral("终端会话已改变，请重新读取。"));
    // Read after the approval, so the model gets the output as it is now, not as it was when the
    // card appeared.
    const QString text = session->recentOutput();
    call.host.updateRun(call.context, runstatus::running, QStringLiteral("已读取本对话的终端输出"));
    if (text.isEmpty())
        co_return QStringLiteral("终端当前没有输出。");
    co_return text;
}

// The model supplies only an id; the command text and title come from the stored history.
QCoro::Task<QString> ShellTools::runSaved(ToolCall& call)
{
    const std::optional<QString> directory = call.turn.directory;
    if (!directory)
        throw WorkspaceError(kSavedMissing);
    const std::optional<QString> id = textArgument(call.arguments(), QStringLiteral("id"));
    std::optional<SavedProjectCommand> saved;
    if (id) {
        // The search covers only commands of the turn's folder, so an id of another folder fails
        // just as a missing, non-string or unknown one does.
        for (const SavedProjectCommand& command : savedCommands(call.host.history(), *directory)) {
            if (json::idString(command.id) == *id) {
                // Copied out of the history: the card and the run then use the same text, even if
                // the stored command is edited during the wait.
                saved = command;
                break;
            }
        }
    }
    if (!saved)
        throw WorkspaceError(kSavedMissing);
    // Unlike runCommand, this makes no shell plan: every mode but full asks.
    if (call.mode() != Access::full) {
        const QString action = QStringLiteral("运行「") + saved->title + QStringLiteral("」");
        const QString target = *directory + u'\n' + saved->command;
        const QString icon = QStringLiteral("terminal");
        co_await call.host.approve(call.context, action, target, icon);
    }
    call.host.describeShellOperation(call.context, saved->command, saved->title);
    const QString shell = AgentShell::program();
    const QStringList arguments{QStringLiteral("-lc"), saved->command};
    // The time limit is fixed at 120 seconds, since a saved command carries no limit from the
    // model.
    const ProjectResult result =
        co_await ProjectProcess::run(shell, arguments, *directory, 120, false, std::nullopt, call.context.cancellation);
    call.host.updateRun(call.context, runstatus::running,
                        saved->title + QStringLiteral(" · 退出码 ") + QString::number(result.status));
    // The status line is already set, so the exit code shows there even though the call ends as an
    // error that carries the result.
    if (result.status != 0)
        throw ProjectCommandFailure(saved->title, result);
    co_return result.report();
}
