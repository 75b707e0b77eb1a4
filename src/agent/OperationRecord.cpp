#include "agent/OperationRecord.h"

#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

namespace operationrecord {

void begin(Workspace& workspace, const RunContext& context, const QString& tool, const QJsonObject& arguments)
{
    workspace.sessions().setRunOperation(ChatOperation::tool(tool, arguments), &context);
}

void finish(Workspace& workspace, const RunContext& context, std::optional<ChatOperation::State> state)
{
    WorkspaceSessions& sessions = workspace.sessions();
    std::optional<ChatOperation> operation = sessions.runOperation(&context);
    if (!operation)
        return;
    if (!operation->state)
        operation->state = state;
    const auto run = sessions.currentRun(&context);
    sessions.setRunOperation(std::nullopt, &context);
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
