#pragma once

#include "tools/ToolApprovals.h"
#include "trace/Approval.h"

#include <functional>

class ToolHost;

// Approvals as cards in the run's own session, answered by the user (or by
// full access for an ordinary card), the run's status following the card.
class CardApprovals : public ToolApprovals {
public:
    // Told of each card as it starts to wait, with the run's context.
    using Shown = std::function<void(const RunContext& context, const Approval& card)>;

    // host is set after construction: the host holds this object.
    void attach(ToolHost& host) { m_host = &host; }
    void setShown(Shown shown) { m_shown = std::move(shown); }
    QCoro::Task<> allow(RunContext context, QString action, QString target, QString icon, bool explicitChoice,
                        bool loginHandoff) override;

private:
    ToolHost* m_host = nullptr;
    Shown m_shown;
};
