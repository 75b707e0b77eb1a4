#pragma once

#include "base/RunContext.h"

#include <QCoroTask>
#include <QString>

// The approval step of tool calls (the workspace's allow): checks the run
// boundary, shows the card with the run waiting ("待批准", or "等你接管" for
// a login hand-off), waits for the answer, checks the boundary again (its
// error passes, the status stays), sets "运行中" and throws ApprovalDeclined
// with the action when declined.
class ToolApprovals {
public:
    virtual ~ToolApprovals() = default;
    virtual QCoro::Task<> allow(RunContext context, QString action, QString target, QString icon, bool explicitChoice,
                                bool loginHandoff) = 0;
};
