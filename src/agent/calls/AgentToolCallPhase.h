#pragma once

#include "agent/ToolCallPhase.h"
#include "agent/calls/DeliveryHooks.h"
#include "agent/calls/UIAutomationLock.h"
#include "base/RunContext.h"
#include "trace/OperationVisualSnapshot.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct AgentRound;
struct ChatOperation;

// The tool-call half of a round: every call of a reply in the reply's order
// through the admission checks, the run boundary, the interface lock, the
// operation record, tool dispatch and the result intake, one tool message per
// handled call; request_tool_access and continue_file_draft answered here;
// the guards after the last call. Also the completion checks of a reply
// without calls and the recovery of a failed model request.
//
// run() and checkDelivery() return the round loop's next step or throw what
// ends the turn (WorkspaceError, ApprovalDeclined, Cancelled, ...) unchanged.
class AgentToolCallPhase : public ToolCallPhase {
public:
    // Services of later subsystems; each may stay empty.
    struct Hooks {
        std::shared_ptr<AutoVerifier> verifier;  // none: no automatic check
        std::shared_ptr<DeliveryReview> review;  // none: the single-model path
        // The Chrome side-panel session the workspace serves now.
        std::function<std::optional<QString>()> panelSession;
        // The in-app browser's current address.
        std::function<std::optional<QString>()> browserURL;
        // Lets the visual frame of a finished browser or Chrome call of the run catch up.
        std::function<QCoro::Task<>(const RunContext& context, OperationVisualSnapshot::Source source)> refreshFrame;
        // The first visual snapshot of a step.
        std::function<std::optional<OperationVisualSnapshot>(const RunContext&, const ChatOperation&,
                                                             const QJsonObject&, const std::optional<QString>&)>
            initialVisual;
        UIAutomationLock* lock = nullptr;  // none: UIAutomationLock::shared()

        // The hooks left empty (all but lock): the app's composition leaves none.
        QStringList unset() const;
    };

    AgentToolCallPhase() = default;
    explicit AgentToolCallPhase(Hooks hooks) : m_hooks(std::move(hooks)) {}

    QCoro::Task<ToolPhaseOutcome> run(AgentRound& round, QJsonObject reply) override;
    QCoro::Task<DeliveryDecision> checkDelivery(AgentRound& round, QString answer, QJsonObject reply) override;
    // A model request of the round failed (not while cancelled or steered):
    // nextRound when a file cut off inside its arguments resumes; otherwise
    // throws the error that ends the turn, after keeping the streamed answer
    // as an interrupted message when there is one.
    QCoro::Task<ToolPhaseOutcome> onRequestFailure(AgentRound& round, std::exception_ptr error) override;
    // Detaches Chrome under the interface lock when run still owns it; not awaited.
    void releaseChrome(const QUuid& run) override;

private:
    struct Reply;
    struct Call;

    UIAutomationLock& lock() const;
    QCoro::Task<QString> execute(AgentRound& round, Reply& reply, Call& call);
    QCoro::Task<QString> requestAccess(AgentRound& round, Reply& reply, Call& call);
    // A continue_file_draft piece: its answer, or none when the last piece
    // turned the call into the save of the whole draft.
    QCoro::Task<std::optional<QString>> continueDraft(AgentRound& round, Reply& reply, Call& call);
    QCoro::Task<> afterSuccess(AgentRound& round, Reply& reply, Call& call, const QString& result);
    QCoro::Task<QString> afterFailure(AgentRound& round, Reply& reply, Call& call, std::exception_ptr error);
    // The failed step of a call answered with told before it ran.
    QCoro::Task<> recordUnrun(AgentRound& round, const QString& name, const QString& told);
    // The interrupted step of a call that never opened because the user steered.
    QCoro::Task<> recordSteeredAway(AgentRound& round, const QString& name, const QJsonObject& arguments);
    QCoro::Task<> recordStep(AgentRound& round, ChatOperation step, const QString& name);
    // The closed step id of the current run keeps told as the text the model was given.
    QCoro::Task<> retellClosedStep(AgentRound& round, const QUuid& id, const QString& told);
    QCoro::Task<> closeCall(AgentRound& round, Call& call, const std::exception_ptr& failure);
    void finishReply(AgentRound& round, Reply& reply, int callCount);
    QCoro::Task<bool> verifyAndReview(AgentRound& round, QString content, QJsonObject reply);
    void settleDraft(AgentRound& round, const Call& call);

    Hooks m_hooks;
};
