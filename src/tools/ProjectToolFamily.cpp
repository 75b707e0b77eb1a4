/*
 * Translates a tool call into a ProjectToolCalls request plus hooks, then awaits it. The request
 * carries the turn's directory, roots, access mode and saved commands; through the hooks,
 * approvals, command descriptions, results and steps flow back to the host while the work runs.
 */
#include "tools/ProjectToolFamily.h"

#include "projects/ProjectToolCalls.h"
#include "tools/ApplyToldStep.h"
#include "store/AppliedFileSteps.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "tools/ToolHost.h"
#include "tools/ToolSchemas.h"

bool ProjectToolFamily::handles(const QString& name) const
{
    return ProjectToolCalls::handles(name);
}

QList<SlottedSchema> ProjectToolFamily::definitions(const ToolListRequest&) const
{
    QList<SlottedSchema> list;
    for (const QJsonValue& value : ProjectToolCalls::definitions()) {
        const QJsonObject schema = value.toObject();
        const QString name = toolschemas::functionName(schema);
        // These two go into the inspection slot; any other project tool is listed among the
        // actions.
        const bool inspection = name == u"inspect_project" || name == u"search_project_text";
        list.append({inspection ? ToolSlot::projectInspection : ToolSlot::projectActions, schema});
    }
    return list;
}

QCoro::Task<QString> ProjectToolFamily::perform(ToolCall& call)
{
    // The hooks hold this pointer, so the call has to stay alive until the awaited work is done.
    ToolCall* current = &call;
    ProjectToolCalls::Call request;
    request.name = call.name();
    request.arguments = call.arguments();
    request.directory = call.turn.directory;
    request.roots = call.turn.roots;
    request.mode = call.mode();
    // A history without saved commands gives an empty list.
    request.saved = call.host.workspace().history().projectCommands.value_or(QList<SavedProjectCommand>());

    ProjectToolCalls::Hooks hooks;
    hooks.approve = [current](QString action, QString target, QString icon) {
        return current->host.approve(current->context, std::move(action), std::move(target), std::move(icon));
    };
    // Unlike approve, this goes through the host's allow and passes on whether an explicit choice
    // is wanted.
    hooks.approveAction = [current](QString action, QString target, QString icon, bool explicitChoice) {
        return current->host.allow(current->context, std::move(action), std::move(target), std::move(icon), explicitChoice);
    };
    hooks.onCommand = [current](const QString& command, const QString& title) {
        current->host.describeShellOperation(current->context, command, title);
    };
    hooks.onResult = [current](const ProjectResult& result) {
        std::optional<ChatOperation> operation = current->host.runOperation(current->context);
        // Without an operation on the run there is nothing to attach the result to, and it is not
        // recorded here. Otherwise the operation is taken out, filled in and set back as a whole.
        if (!operation)
            return;
        operation->recordTerminalResult(result.status, result.output, result.terminalTail);
        operation->recordApply(result.applyNote, result.keptVersions);
        current->host.setRunOperation(current->context, std::move(operation));
    };
    hooks.onStep = [current](const QString& step) {
        current->host.updateRun(current->context, runstatus::running, step);
    };
    hooks.onApplied = appliedfilesteps::recorder(call.host.workspace(), call.context, call.conversation());
    hooks.cancellation = call.context.cancellation;

    try {
        // Awaited inside the try, since an exception thrown after a suspension surfaces at the
        // co_await; returning the task unawaited would bypass the catch.
        co_return co_await ProjectToolCalls::perform(std::move(request), std::move(hooks));
    } catch (const ConfinedApplyTold& told) {
        recordApplyTold(call.host, call.context, told);
        // Recording does not settle the failure: the same exception goes on to the caller.
        throw;
    }
}
