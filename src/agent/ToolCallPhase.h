#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <exception>

struct AgentRound;

// What the round loop does after the calls of a reply were handled.
struct ToolPhaseOutcome {
    enum class Kind {
        nextRound,   // the tool messages are in the list; ask the model again
        endTurn,     // the turn ends with WorkspaceError(text)
        redirected,  // a steering message came in; take it at the next round head
    };
    Kind kind = Kind::nextRound;
    QString text;
};

// What the round loop does with a reply that has no tool calls.
struct DeliveryDecision {
    enum class Kind {
        deliver,    // commit text as the final reply
        nextRound,  // a corrective message was appended; ask again
        endTurn,    // the turn ends with WorkspaceError(text)
    };
    Kind kind = Kind::deliver;
    QString text;  // deliver: the answer to store; endTurn: the error
};

// The seam between the round loop and the tool-call half.
//
// run() gets a reply WITH tool calls. Before it is called the loop has taken
// the reply apart, put it into round.reply, appended the assistant
// message ("tool_calls" as received, "content" or null, "reasoning_content"
// and "nativeResponseOutput" when present) to round.state.modelMessages,
// set allowArtifactRename and ended the turn for more than 12 calls. run()
// admits against round.plan.requestTools, runs and answers every call
// (exactly one "tool" message each, in call order) and keeps the turn state
// it owns (longToolBudget, usedUIActions, settledWeight, lightFollowUp,
// grants, chromeAttached, ...). A thrown TurnRedirected counts as redirected;
// every other error ends the turn.
//
// checkDelivery() gets a reply WITHOUT tool calls that none of the loop's own
// nudges took (blank reply, file tools, fence round), with the answer (inline
// think blocks removed); round.reply holds the reply. After it returns the
// loop looks at pending steering again, so a message that arrived meanwhile
// is taken at the next round, never dropped; deliver commits decision.text.
//
// onRequestFailure() gets a failed request that is not a stop, not a steer
// and not the complete fence of a fence round: nextRound when the turn goes
// on (after appending what the model should read); otherwise it throws the
// error that ends the turn (or returns endTurn with its text).
//
// releaseChrome() runs on every exit of a turn that attached Chrome
// (state.chromeAttached), with the run's id: it starts the release of the
// run's Chrome side and returns without waiting for it.
class ToolCallPhase {
public:
    virtual ~ToolCallPhase() = default;
    virtual QCoro::Task<ToolPhaseOutcome> run(AgentRound& round, QJsonObject reply) = 0;
    virtual QCoro::Task<DeliveryDecision> checkDelivery(AgentRound& round, QString answer, QJsonObject reply) = 0;
    virtual QCoro::Task<ToolPhaseOutcome> onRequestFailure(AgentRound& round, std::exception_ptr error) = 0;
    virtual void releaseChrome(const QUuid& run) { Q_UNUSED(run); }
};
