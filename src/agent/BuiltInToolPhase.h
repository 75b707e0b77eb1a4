#pragma once

#include "agent/ToolCallPhase.h"

// The minimal tool-call phase a runner falls back to (setPhase(nullptr)): each
// call is admitted by the names the request offered and run through
// ToolDispatcher::invoke, with one tool message per call (an error's text is
// the result); approvals declined and stops end the turn; a reply without
// calls is delivered as it is.
class BuiltInToolPhase : public ToolCallPhase {
public:
    QCoro::Task<ToolPhaseOutcome> run(AgentRound& round, QJsonObject reply) override;
    QCoro::Task<DeliveryDecision> checkDelivery(AgentRound& round, QString answer, QJsonObject reply) override;
    QCoro::Task<ToolPhaseOutcome> onRequestFailure(AgentRound& round, std::exception_ptr error) override;

    static inline const QString notOffered = QStringLiteral("模型请求了本轮未提供的工具，操作未执行。");
};
