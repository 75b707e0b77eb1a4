/*
 * Changes a copy of the run's step and stores it back; without a step nothing is recorded.
 */
#include "tools/ApplyToldStep.h"

#include "tools/ToolHost.h"

void recordApplyTold(ToolHost& host, const RunContext& context, const ConfinedApplyTold& told)
{
    std::optional<ChatOperation> operation = host.runOperation(context);
    if (!operation)
        return;
    operation->recordApply(told.applyNote, told.keptVersions);
    host.setRunOperation(context, std::move(operation));
}
