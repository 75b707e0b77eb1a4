/*
 * Works out which run and file the inspector should follow. of() gathers the workspace's state
 * into Inputs, and from() decides from those values alone. The file comes from the first code
 * preview found: the one being prepared, then the current operation's, then that of the running
 * run's last operation.
 */
#include "inspector/LiveInspectorTarget.h"

#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/InspectorFileItem.h"

std::optional<LiveInspectorTarget> LiveInspectorTarget::from(const Inputs& inputs)
{
    // visibleRun is known to be set when the two are compared, so an empty manuallyClosedRun never
    // matches. Closing the inspector for one run does not suppress it for another.
    if (!inputs.chatArea || !inputs.visibleRun || inputs.visibleRun == inputs.manuallyClosedRun)
        return std::nullopt;
    std::optional<OperationCodePreview> preview = inputs.preparing;
    if (!preview && inputs.currentOperation)
        preview = inputs.currentOperation->codePreview;
    // Reached also when the current operation has no code preview, so the target stays on the last
    // written file.
    if (!preview && inputs.lastOperation)
        preview = inputs.lastOperation->codePreview;
    if (!preview)
        return std::nullopt;
    const InspectorFileItem item = InspectorFileItem::make(*preview, inputs.directory, std::nullopt, true);
    return LiveInspectorTarget{*inputs.visibleRun, item.id()};
}

std::optional<LiveInspectorTarget> LiveInspectorTarget::of(const Workspace& workspace,
                                                           const std::optional<QUuid>& manuallyClosedRun)
{
    Inputs inputs;
    inputs.chatArea = workspace.area() == Area::chat;
    const Run* visible = workspace.visibleRun();
    if (!inputs.chatArea || !visible)
        return std::nullopt;
    inputs.visibleRun = visible->id;
    inputs.manuallyClosedRun = manuallyClosedRun;
    const WorkspaceSessions& sessions = workspace.sessions();
    inputs.preparing = sessions.shown().preparingCodePreview();
    inputs.currentOperation = sessions.currentOperation();
    // The list is optional and may be empty, and last() needs at least one element.
    if (const Run* running = sessions.shown().running(); running && running->operations && !running->operations->isEmpty())
        inputs.lastOperation = running->operations->last();
    if (const std::optional<QUuid> selected = workspace.selected()) {
        const Conversation* conversation = workspace.history().conversation(*selected);
        if (conversation && conversation->projectFolder)
            inputs.directory = conversation->projectFolder->url();
    }
    return from(inputs);
}
