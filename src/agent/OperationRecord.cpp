/*
 * Keeps at most one operation current in the session of a context, and on closing moves it into
 * the history of the run it belongs to.
 */
#include "agent/OperationRecord.h"

#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

namespace operationrecord {

void begin(Workspace& workspace, const RunContext& context, const QString& tool, const QJsonObject& arguments)
{
    workspace.sessions().of(context).setRunOperation(ChatOperation::tool(tool, arguments));
}

void finish(Workspace& workspace, const RunContext& context, std::optional<ChatOperation::State> state)
{
    WorkspaceSessions& sessions = workspace.sessions();
    std::optional<ChatOperation> operation = sessions.of(context).runOperation();
    // Closing without an open operation changes nothing.
    if (!operation)
        return;
    if (!operation->state)
        operation->state = state;
    const auto run = sessions.of(context).currentRun();
    // Cleared before the check for a run, so the operation does not stay current when there is
    // none to store it in.
    sessions.of(context).setRunOperation(std::nullopt);
    if (!run)
        return;
    workspace.modifyHistory([&](History& history) {
        if (Run* stored = history.run(*run)) {
            if (!stored->operations)
                stored->operations = QList<ChatOperation>();
            stored->operations->append(*operation);
            stored->traceUpdatedAt = Timestamp::now();
        }
    });
    workspace.saveCoalescing();
}

}  // namespace operationrecord
