/*
 * Carries out the MCP and project commands inside a run, asking for approval first where the
 * turn's tool settings call for it. execute picks a coroutine by the action's kind, and each takes
 * its context, approval function and cancellation from the RunServices it is handed. A project
 * action also keeps a record: it opens an operation and possibly a checkpoint, lets callbacks fill
 * in the command and result while the tool runs, and closes both before returning or rethrowing.
 * That closing order matters, because the caller gets the error after the record is complete.
 */
#include "commands/LocalProjectCommands.h"

#include "base/Errors.h"
#include "confined/ConfinedRunFailure.h"
#include "mcp/MCPTools.h"
#include "projects/ProjectAction.h"
#include "projects/ProjectOverview.h"
#include "store/AppliedFileSteps.h"
#include "store/SessionOperationHost.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/ConversationSession.h"
#include "trace/OperationBookkeeping.h"
#include "trace/TaskCheckpoint.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace localprojectcommands {

namespace {

using Kind = LocalChatAction::Kind;

const QString enableProjectTools = QStringLiteral("本次启用项目工具？");

// Both switches must be on: the workspace's setting and the one sent with this turn. Either one
// off means the user is asked.
bool toolsAllowed(const Workspace& workspace, const QueuedTurn& turn)
{
    return workspace.toolsEnabled() && turn.useTools;
}

// A session that requires approval overrides the workspace: with full access set there, the tools
// still get Access::ask.
Access effectiveMode(const Workspace& workspace, const RunContext& context)
{
    return workspace.sessions().of(context).session().requiresApproval ? Access::ask : workspace.access();
}

// The approval procedure handed to the project tools.
ApproveCallback toolApproval(const localcommands::RunServices& run, bool explicitChoice)
{
    // The callback holds its own copies of the approval function and the context, so it does not
    // depend on run, which may be gone or moved from by then. The context must be set, as it is
    // dereferenced here.
    return [allow = run.allow, context = *run.context, explicitChoice](QString action, QString target, QString icon) {
        return allow(context, std::move(action), std::move(target), std::move(icon), explicitChoice);
    };
}

// Checks the live connections. Enabled local servers are the reason to ask, as the check starts
// them as programs; with none of them it goes ahead at once. Skipping the question takes full
// access as well as allowed tools, which is stricter than for the project commands.
QCoro::Task<QString> mcpCheck(Workspace& workspace, QueuedTurn turn, localcommands::RunServices run)
{
    QStringList local;
    for (const MCPServer& server : run.mcp->servers())
        if (server.enabled && server.isLocal())
            local.append(server.name);
    if (!local.isEmpty() && !(workspace.access() == Access::full && toolsAllowed(workspace, turn)))
        co_await run.allow(*run.context, QStringLiteral("启动已启用的本地 MCP 服务以检查连接？"),
                           local.join(QStringLiteral("、")), QStringLiteral("terminal"), true);
    co_return co_await run.mcp->connectionReport(run.context->cancellation);
}

QCoro::Task<QString> projectOverview(Workspace& workspace, QueuedTurn turn, localcommands::RunServices run)
{
    const bool noProjects = !turn.projectDirectories || turn.projectDirectories->isEmpty();
    if (noProjects && !turn.directory)
        throw WorkspaceError(QStringLiteral("当前对话没有项目目录，请先选择项目文件夹。"));
    if (!toolsAllowed(workspace, turn))
        co_await run.allow(*run.context, enableProjectTools, QStringLiteral("查看项目概况"), QStringLiteral("folder"),
                           true);
    // The working directory comes first, then the project folders, without repeats or addresses
    // that have no local path. A directory /a with projects /a and /b gives /a, /b.
    QStringList roots;
    auto add = [&roots](const StoredUrl& url) {
        const QString path = url.localPath();
        if (!path.isEmpty() && !roots.contains(path))
            roots.append(path);
    };
    if (turn.directory)
        add(*turn.directory);
    for (const StoredUrl& folder : turn.projectDirectories.value_or(QList<StoredUrl>{}))
        add(folder);
    const QList<SavedProjectCommand> saved = workspace.history().projectCommands.value_or(QList<SavedProjectCommand>{});
    co_return co_await ProjectOverview::report(roots, std::nullopt, saved, effectiveMode(workspace, *run.context),
                                               toolApproval(run, false), run.context->cancellation);
}

// A command's reply as the chat shows it: the summary and exit lines, then
// the output verbatim in a code block, so that its dashes, hashes and stars
// are not read as Markdown. The fence is longer than any backtick run inside.
QString chatReply(const QString& text)
{
    // split is the index of the newline that ends the part left outside the code block. For
    // "AB\n退出码 0\nok" it is 2 at first; the exit line with its newline has 6 characters, which
    // moves it to 8, and "ok" is the output.
    qsizetype split = text.indexOf(QLatin1Char('\n'));
    if (split < 0)
        return text;
    static const QRegularExpression exitLine(QStringLiteral("^退出码 -?\\d+\n"));
    if (const QRegularExpressionMatch match = exitLine.match(text.mid(split + 1)); match.hasMatch())
        split += match.capturedLength();
    QString output = text.mid(split + 1);
    // Trailing newlines go so that the closing fence follows the last line directly. They are
    // taken from the end alone, which keeps indentation and inner blank lines.
    while (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    if (output.trimmed().isEmpty())
        return text;
    qsizetype longest = 0;
    qsizetype run = 0;
    // Counts the current run of backticks and keeps the longest. Output containing ``` gives 3 and
    // so a fence of 4; output without backticks gets the minimum of 3.
    for (const QChar c : std::as_const(output)) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
    return text.left(split + 1) + fence + QLatin1Char('\n') + output + QLatin1Char('\n') + fence;
}

// Runs one project action as a recorded step. The folder check and the first approval come before
// the record is opened, so a refusal there leaves neither an operation nor a checkpoint behind.
QCoro::Task<QString> project(Workspace& workspace, ProjectAction action, QueuedTurn turn,
                             localcommands::RunServices run)
{
    const QString title = projectaction::title(action);
    if (!turn.directory)
        throw WorkspaceError(QStringLiteral("这条对话还没有工作目录。请在项目中打开对话或为当前对话选择项目文件夹，再执行")
                             + title + QStringLiteral("。"));
    const QString folder = turn.directory->localPath();
    const RunContext context = *run.context;
    if (!toolsAllowed(workspace, turn))
        co_await run.allow(context, enableProjectTools, folder, QStringLiteral("terminal"), true);

    const QString tool = projectaction::rawValue(action);
    WorkspaceSessions& sessions = workspace.sessions();
    SessionOperationHost host(workspace, context);
    OperationBookkeeping::beginOperation(host, ChatOperation::tool(tool, QJsonObject{}), QJsonObject{}, std::nullopt);
    std::optional<QUuid> checkpoint;
    // Some tools have no checkpoint kind. The optional then stays empty, and the finishing code
    // below skips the checkpoint.
    if (const std::optional<TaskCheckpoint::Kind> kind = TaskCheckpoint::kindForTool(tool))
        checkpoint = co_await sessions.startCheckpoint(context, *kind);

    // The callbacks capture a pointer because capturing the reference by value would try to copy
    // the workspace. The workspace must therefore outlive the awaited action.
    Workspace* store = &workspace;
    auto onCommand = [store, context, title](const QString& command) {
        SessionOperationHost shellHost(*store, context);
        OperationBookkeeping::describeShellOperation(shellHost, command, title);
    };
    auto onResult = [store, context](const ProjectResult& result) {
        // Works on a copy, which has to be written back with setRunOperation or the recorded
        // result is lost. If the run has no operation any more, the result is dropped.
        std::optional<ChatOperation> operation = store->sessions().of(context).runOperation();
        if (!operation)
            return;
        operation->recordTerminalResult(result.status, result.output, result.terminalTail);
        operation->recordApply(result.applyNote, result.keptVersions);
        store->sessions().of(context).setRunOperation(std::move(operation));
    };
    // C++ does not allow co_await inside a catch block, and the cleanup has to await. The
    // exception is therefore stored, handled after the block and thrown again at the end.
    std::exception_ptr failure;
    QString text;
    try {
        // Approvals raised during a deployment carry the explicit-choice flag; the other actions
        // pass false. The access mode is worked out at this point, after the approval above.
        text = co_await projectaction::perform(action, folder, effectiveMode(workspace, context), 120, onCommand,
                                               onResult, toolApproval(run, action == ProjectAction::deploy),
                                               context.cancellation,
                                               appliedfilesteps::recorder(workspace, context, turn.conversation));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (checkpoint)
            co_await sessions.finishCheckpoint(context, *checkpoint, TaskCheckpoint::Outcome::succeeded);
        co_await OperationBookkeeping::finishOperation(host);
        co_return chatReply(text);
    }
    // Cancelling is told apart from failing: it marks an open step as interrupted, and no
    // checkpoint outcome is written here. A declined approval and other errors each get their own
    // outcome.
    const bool stopped = errorIs<Cancelled>(failure);
    if (checkpoint && !stopped) {
        const TaskCheckpoint::Outcome outcome = errorIs<ApprovalDeclined>(failure) ? TaskCheckpoint::Outcome::declined
                                                                                  : TaskCheckpoint::Outcome::failed;
        co_await sessions.finishCheckpoint(context, *checkpoint, outcome);
    }
    // What a timed-out or stopped run's apply told stands on its step too.
    if (const std::optional<ConfinedApplyTold> told = applyToldBy(failure)) {
        if (std::optional<ChatOperation> current = sessions.of(context).runOperation()) {
            current->recordApply(told->applyNote, told->keptVersions);
            sessions.of(context).setRunOperation(std::move(current));
        }
    }
    // A step that ended without a result is marked as the tool calls mark theirs.
    if (std::optional<ChatOperation> current = sessions.of(context).runOperation(); current && !current->state) {
        // Reached just for a step without a state, so one that was already recorded is not
        // overwritten.
        current->state = stopped ? ChatOperation::State::interrupted : ChatOperation::State::failed;
        sessions.of(context).setRunOperation(std::move(current));
    }
    co_await OperationBookkeeping::finishOperation(host);
    // Passes on the original exception with its type intact, so callers can still tell a
    // cancellation or a declined approval from a failure.
    std::rethrow_exception(failure);
}

}  // namespace

// Picks the coroutine for the kind. The status reads the configuration and returns without asking;
// the others may suspend for an approval.
QCoro::Task<QString> execute(Workspace& workspace, LocalChatAction action, QueuedTurn turn,
                             localcommands::RunServices run)
{
    switch (action.kind) {
    case Kind::mcpStatus:
        co_return run.mcp->configurationReport();
    case Kind::mcpCheck:
        co_return co_await mcpCheck(workspace, std::move(turn), std::move(run));
    case Kind::projectOverview:
        co_return co_await projectOverview(workspace, std::move(turn), std::move(run));
    case Kind::project:
        co_return co_await project(workspace, action.projectAction, std::move(turn), std::move(run));
    default:
        throw WorkspaceError(QStringLiteral("这条本机指令暂不可用。"));
    }
}

}  // namespace localprojectcommands
