/*
 * Turns each audited model reply into a receipt on its run: audit captures the run's id and a
 * guarded workspace pointer, and the callback it returns passes the receipt to record, which
 * updates the history.
 */
#include "store/IntegrityRecorder.h"

#include "provider/ModelChoice.h"
#include "store/Workspace.h"

#include <QPointer>

namespace integrityrecorder {

decltype(TurnCallbacks::audit) audit(const RunContext& context)
{
    if (!context.receiptRun || !context.workspace)
        return {};
    QPointer<Workspace> workspace(context.workspace);
    const QUuid run = *context.receiptRun;
    return [workspace, run](const ModelChoice& choice, const ReasoningPreferences& requested, const QJsonObject& reply) {
        // If the workspace is destroyed before the reply comes, the QPointer is null and the reply
        // is dropped.
        if (workspace)
            record(*workspace, run, ExecutionIntegrityReceipt::make(choice, requested, reply));
    };
}

void record(Workspace& workspace, const QUuid& runID, const ExecutionIntegrityReceipt& receipt)
{
    // An unknown run returns here, before modifyHistory is entered.
    if (!workspace.history().run(runID))
        return;
    workspace.modifyHistory([&](History& history) {
        Run* run = history.run(runID);
        if (!run)
            return;
        if (run->integrity())
            run->extras().integrity->append(receipt);
        else
            run->extras().integrity = receipt;
    });
}

}  // namespace integrityrecorder
