/*
 * Works through the tool calls of one model reply in order, awaiting each before the next starts.
 * A call passes the check on offered names, counts towards the round budget, is opened as an
 * operation, goes to the dispatcher and is closed again. Its result joins modelMessages, where the
 * next request can read it. Ordinary errors become result text, while a declined approval, a stop
 * or a redirect leaves the loop as an exception.
 */
#include "agent/BuiltInToolPhase.h"

#include "agent/AgentRound.h"
#include "agent/OperationRecord.h"
#include "agent/RoundPlan.h"
#include "base/Errors.h"
#include "tools/ToolDispatcher.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject toolMessage(const QString& id, const QString& text)
{
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                       {QStringLiteral("tool_call_id"), id},
                       {QStringLiteral("content"), text}};
}

}  // namespace

QCoro::Task<ToolPhaseOutcome> BuiltInToolPhase::run(AgentRound& round, QJsonObject reply)
{
    // Without tool_calls this is an empty array, so the loop is skipped and the default outcome is
    // returned.
    const QJsonArray calls = reply.value(QStringLiteral("tool_calls")).toArray();
    const QSet<QString> offered = round.offeredNames();
    for (const QJsonValue& value : calls) {
        const QJsonObject call = value.toObject();
        const QString id = call.value(QStringLiteral("id")).toString();
        const QJsonObject function = call.value(QStringLiteral("function")).toObject();
        const QString name = function.value(QStringLiteral("name")).toString();
        // The refusal still carries the call's id, because the chat format pairs each tool call
        // with a tool message. No operation is opened and no budget flag changes.
        if (!offered.contains(name)) {
            round.state.modelMessages.append(toolMessage(id, notOffered));
            continue;
        }
        // Arguments may arrive as an object or as JSON text. Blank text, broken JSON or JSON that
        // is not an object leaves the arguments empty, and the call still goes ahead.
        const QJsonValue rawArguments = function.value(QStringLiteral("arguments"));
        QJsonObject arguments;
        if (rawArguments.isObject())
            arguments = rawArguments.toObject();
        else if (!rawArguments.toString().trimmed().isEmpty())
            arguments = QJsonDocument::fromJson(rawArguments.toString().toUtf8()).object();

        // Counted before the call runs, so a call that fails counts as well.
        roundbudget::observe(name, arguments, round.state.weight == TurnComplexity::complexTask,
                             round.state.longToolBudget, round.state.usedUIActions);

        ToolRequest request;
        request.name = name;
        request.arguments = arguments;
        request.mode = round.callMode();
        request.admitted = round.state.admittedURLs;
        request.useTools = round.request.useTools;
        request.useBrowser = round.request.useBrowser;
        request.turnBrowser = round.state.turnBrowserGrant;
        request.turnTools = round.state.turnToolsGrant;
        request.conversation = round.request.conversation;
        request.offered = offered;

        operationrecord::begin(round.workspace, round.context, name, arguments);
        QString text;
        // Holds an exception that must end the turn, so the three cases share one closing path
        // below.
        std::exception_ptr ending;
        try {
            text = co_await round.dispatcher.invoke(request, round.state.toolTurn, round.context);
        } catch (const ApprovalDeclined&) {
            ending = std::current_exception();
        } catch (const Cancelled&) {
            ending = std::current_exception();
        } catch (const TurnRedirected&) {
            ending = std::current_exception();
        } catch (const UserFacingError& error) {
            text = error.message();
        } catch (const std::exception& error) {
            text = QString::fromUtf8(error.what());
        }
        if (ending) {
            // Closed before the rethrow, otherwise the operation would stay the run's current one.
            operationrecord::finish(round.workspace, round.context, ChatOperation::State::interrupted);
            std::rethrow_exception(ending);
        }
        operationrecord::finish(round.workspace, round.context, ChatOperation::State::applied);
        round.state.modelMessages.append(toolMessage(id, text));
    }
    co_return ToolPhaseOutcome{};
}

QCoro::Task<DeliveryDecision> BuiltInToolPhase::checkDelivery(AgentRound&, QString answer, QJsonObject)
{
    co_return DeliveryDecision{DeliveryDecision::Kind::deliver, answer};
}

QCoro::Task<ToolPhaseOutcome> BuiltInToolPhase::onRequestFailure(AgentRound&, std::exception_ptr error)
{
    std::rethrow_exception(error);
    // Never reached, but co_return makes this function a coroutine, so the error travels through
    // the task to whoever awaits it.
    co_return ToolPhaseOutcome{};
}
