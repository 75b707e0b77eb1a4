#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

struct AgentRound;

// What the round loop does after a reply with tool calls was handled.
struct ToolPhaseOutcome {
    enum class Kind { nextRound, endTurn, redirected };
    Kind kind = Kind::nextRound;
    QString text;  // endTurn: the text the turn ends with
};

// What the round loop does with a reply without tool calls.
struct DeliveryDecision {
    enum class Kind { deliver, nextRound, endTurn };
    Kind kind = Kind::deliver;
    QString text;
};

// The seam between the round loop and the tool-call half.
class ToolCallPhase {
public:
    virtual ~ToolCallPhase() = default;
    virtual QCoro::Task<ToolPhaseOutcome> run(AgentRound& round, QJsonObject reply) = 0;
    virtual QCoro::Task<DeliveryDecision> checkDelivery(AgentRound& round, QString content) = 0;
};
