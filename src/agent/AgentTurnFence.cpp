#include "agent/AgentTurnFence.h"

#include "agent/AgentTexts.h"
#include "agent/AgentTurnScope.h"
#include "agent/calls/FailureExits.h"
#include "agent/calls/ReceiptResolvers.h"
#include "agent/calls/ReplyFailure.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "store/SessionOperationHost.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolHost.h"
#include "trace/OperationBookkeeping.h"

#include <QFileInfo>

namespace {

// Sets the state of the session's current operation (the absent value is written back without one).
void markOperation(WorkspaceSessions& sessions, const RunContext& context, ChatOperation::State state)
{
    std::optional<ChatOperation> operation = sessions.of(context).runOperation();
    if (operation)
        operation->state = state;
    sessions.of(context).setRunOperation(operation);
}

// The settled weight after a save: as the last reply's calls left it.
int settledAfterSave(const AgentTurnState& state)
{
    if (state.tools.toolFailureSeen)
        return 3;
    return state.tools.checkPassedAfterChange ? 1 : 0;
}

}  // namespace

AgentTurnFence::AgentTurnFence(AgentTurnScope& turn)
    : m_workspace(turn.workspace), m_dispatcher(turn.dispatcher), m_request(turn.request), m_context(turn.context),
      m_state(turn.state)
{
}

QCoro::Task<std::optional<QString>> AgentTurnFence::save(AgentRound& round, const StreamingArtifactFence& fence)
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    m_dispatcher.host().checkActionBoundary(m_context);
    if (!m_workspace.toolsEnabled() && !m_state.turnToolsGrant)
        throw WorkspaceError(agenttext::toolsOffNoSave);
    const QJsonObject arguments{{QStringLiteral("filename"), fence.fileName}, {QStringLiteral("content"), fence.code}};
    const auto action = ExecutionReceipts::action(QStringLiteral("save_text"), arguments, m_state.toolTurn.directory,
                                                  receiptresolvers::standard());
    SessionOperationHost host(m_workspace, m_context);
    OperationBookkeeping::beginOperation(host, ChatOperation::tool(QStringLiteral("save_text"), arguments), {},
                                         std::nullopt);
    ToolRequest request;
    request.name = QStringLiteral("save_text");
    request.arguments = arguments;
    request.mode = round.callMode();
    request.admitted = m_state.admittedURLs;
    request.useTools = round.toolsOn;
    request.useBrowser = round.browserOn;
    request.turnBrowser = m_state.turnBrowserGrant;
    request.turnTools = m_state.turnToolsGrant;
    request.conversation = m_request.conversation;
    request.uniqueArtifactName = true;
    request.offered = {QStringLiteral("save_text")};
    std::exception_ptr error;
    try {
        co_await m_dispatcher.invoke(request, m_state.toolTurn, m_context);
    } catch (...) {
        error = std::current_exception();
    }

    if (error) {
        const failureexits::SaveFailure exit = failureexits::saveFailed(error);
        sessions.of(m_context).setDirectArtifactFence(std::nullopt);
        markOperation(sessions, m_context, exit.operation);
        m_state.tools.receipts.recordFailure(action, async::describe(error));
        co_await OperationBookkeeping::finishOperation(host);
        if (exit.nextRound)
            co_return std::nullopt;
        std::rethrow_exception(error);
    }

    m_state.tools.receipts.recordSuccess(action);
    QString name = fence.fileName;
    if (const auto operation = sessions.of(m_context).runOperation(); operation && operation->codePreview)
        name = operation->codePreview->fileName;
    QString text = fence.prose.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("已为你生成 `") + name + QStringLiteral("`。");
    co_await OperationBookkeeping::finishOperation(host);
    m_state.allowArtifactRename = true;
    m_state.accessGrantUnused = false;
    m_state.settledWeight = settledAfterSave(m_state);
    co_return text;
}

QCoro::Task<QString> AgentTurnFence::recover(AgentRound& round, const StreamingArtifactFence& fence, QString path)
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    m_dispatcher.host().checkActionBoundary(m_context);
    const QJsonObject arguments{{QStringLiteral("path"), path},
                                {QStringLiteral("content"), fence.code},
                                {QStringLiteral("replace_existing"), true}};
    const auto action = ExecutionReceipts::action(QStringLiteral("write_text_file"), arguments,
                                                  m_state.toolTurn.directory, receiptresolvers::standard());
    SessionOperationHost host(m_workspace, m_context);
    OperationBookkeeping::beginOperation(host, ChatOperation::tool(QStringLiteral("write_text_file"), arguments), {},
                                         std::nullopt);
    ToolRequest request;
    request.name = QStringLiteral("write_text_file");
    request.arguments = arguments;
    const bool ask = (m_context.session && m_context.session->requiresApproval) || m_request.mode == Access::ask;
    request.mode = ask ? Access::ask : m_workspace.access();
    request.admitted = m_state.admittedURLs;
    request.useTools = true;
    request.useBrowser = round.browserOn;
    request.turnBrowser = m_state.turnBrowserGrant;
    request.turnTools = m_state.turnToolsGrant;
    request.conversation = m_request.conversation;
    request.offered = {QStringLiteral("write_text_file")};
    std::exception_ptr error;
    try {
        co_await m_dispatcher.invoke(request, m_state.toolTurn, m_context);
    } catch (...) {
        error = std::current_exception();
    }

    if (error) {
        markOperation(sessions, m_context, ChatOperation::State::failed);
        co_await OperationBookkeeping::finishOperation(host);
        std::rethrow_exception(failureexits::overwriteFailed(error));
    }

    m_state.tools.receipts.recordSuccess(action);
    QString text = fence.prose.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("已更新 `") + QFileInfo(path).fileName() + QStringLiteral("`。");
    co_await OperationBookkeeping::finishOperation(host);
    m_state.allowArtifactRename = true;
    m_state.accessGrantUnused = false;
    m_state.settledWeight = settledAfterSave(m_state);
    co_return text;
}
