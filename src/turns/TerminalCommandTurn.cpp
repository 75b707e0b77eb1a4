/*
 * Runs one shell command as the work of a run, from approval to reply. work packs its arguments
 * into a closure, which starts run with copies of them. run asks for consent where needed, records
 * a shell operation, awaits the process and appends a message with its result. The Workspace is
 * held weakly and checked after the approval and after the process; the ToolHost is a plain
 * pointer and must outlive the work.
 */
#include "turns/TerminalCommandTurn.h"

#include "base/Errors.h"
#include "projects/process/ProjectProcess.h"
#include "shell/AgentShell.h"
#include "store/SessionOperationHost.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "tools/ToolHost.h"
#include "trace/OperationBookkeeping.h"
#include "trace/SecretPattern.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace terminalcommandturn {

namespace {

// Parameters by value: the coroutine outlives the closure that starts it.
QCoro::Task<> run(QPointer<Workspace> store, ToolHost* host, QueuedTurn turn, double timeoutSeconds,
                  RunContext context)
{
    if (!store)
        co_return;
    const QString command = turn.command.value_or(QString());
    const QString terminal = QStringLiteral("terminal");
    // Only with tools enabled in both the turn and the workspace does full access skip the
    // question. With tools off in either, consent is asked even under full access.
    if (turn.useTools && store->toolsEnabled()) {
        if (store->access() != Access::full)
            co_await host->allow(context, QStringLiteral("运行本机命令"), command, terminal, false);
    } else {
        co_await host->allow(context, QStringLiteral("允许本次使用终端？"), command, terminal, true);
    }
    if (!store)
        co_return;

    SessionOperationHost operations(*store, context);
    OperationBookkeeping::beginOperation(operations, ChatOperation::shell(command, QStringLiteral("运行本机命令")),
                                         QJsonObject{}, std::nullopt);
    const QString folder = turn.directory ? turn.directory->localPath() : QDir::homePath();
    std::exception_ptr failure;
    ProjectResult result;
    try {
        result = co_await ProjectProcess::run(shell(), {QStringLiteral("-lc"), command}, folder, timeoutSeconds, true,
                                              std::nullopt, context.cancellation);
        context.cancellation.throwIfCancelled();
    } catch (...) {
        // Kept for later because co_await is not allowed in a handler, and the operation has to be
        // finished before the error goes on.
        failure = std::current_exception();
    }
    if (!store)
        co_return;
    if (failure) {
        co_await OperationBookkeeping::finishOperation(operations);
        std::rethrow_exception(failure);
    }

    // This is a copy, so the result counts only once it is set again, which must happen before
    // finishOperation.
    std::optional<ChatOperation> operation = store->sessions().of(context).runOperation();
    if (operation)
        operation->recordTerminalResult(result.status, result.output, result.terminalTail);
    store->sessions().of(context).setRunOperation(std::move(operation));

    Message message = Message::make(false, messageText(result.status, result.output));
    message.model = responder;
    store->append(message, turn.conversation, context);
    co_await OperationBookkeeping::finishOperation(operations);
    // Thrown last, so the output stays in the conversation although the run fails. Status 2 leaves
    // a message starting "退出码 2" and then fails with "命令退出码为 2。"; status 0 returns normally.
    if (result.status != 0)
        throw WorkspaceError(QStringLiteral("命令退出码为 ") + QString::number(result.status) + QStringLiteral("。"));
}

}  // namespace

QString shell()
{
    return AgentShell::program();
}

QString messageText(qint32 status, const QString& output)
{
    return QStringLiteral("退出码 ") + QString::number(status) + u'\n' + secretpattern::maskedLines(output);
}

SessionWork work(Workspace& workspace, ToolHost& host, QueuedTurn turn, double timeoutSeconds)
{
    QPointer<Workspace> store(&workspace);
    ToolHost* approvals = &host;
    return [store, approvals, turn = std::move(turn), timeoutSeconds](RunContext context) {
        return run(store, approvals, turn, timeoutSeconds, std::move(context));
    };
}

}  // namespace terminalcommandturn
