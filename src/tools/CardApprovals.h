#pragma once

#include "tools/ToolApprovals.h"

class ToolHost;

// Approvals as cards in the run's own session, answered by the user (or by
// full access for an ordinary card), the run's status following the card.
class CardApprovals : public ToolApprovals {
public:
    // host is set after construction: the host holds this object.
    void attach(ToolHost& host) { m_host = &host; }
    QCoro::Task<> allow(RunContext context, QString action, QString target, QString icon, bool explicitChoice,
                        bool loginHandoff) override;

private:
    ToolHost* m_host = nullptr;
};
