#pragma once

#include "agent/AgentRound.h"
#include "agent/AgentServices.h"
#include "agent/AgentTurnIntake.h"
#include "agent/AgentTurnScope.h"
#include "agent/ModelRunRequest.h"
#include "agent/ToolCallPhase.h"
#include "base/RunContext.h"
#include "base/Timestamp.h"
#include "trace/StreamingArtifactFence.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <exception>

class ToolDispatcher;
class Workspace;

// One agent turn: set-up, then rounds of steering intake, round count and
// budget, system message and tools, model request, pause gate and reply
// intake, until a reply is delivered or an error leaves. Main thread only.
class AgentTurn {
public:
    AgentTurn(Workspace& workspace, ToolDispatcher& dispatcher, ToolCallPhase& phase, const AgentServices& services,
              QHash<QUuid, Timestamp>& recentFailures, ModelRunRequest request, RunContext context);

    // Returns once the final reply is appended; throws what ends the turn.
    QCoro::Task<> run();

    const AgentTurnState& state() const { return m_turn.state; }

private:
    using Next = AgentTurnNext;

    QCoro::Task<> setUp();
    QCoro::Task<Next> round();
    QCoro::Task<QJsonObject> request(AgentRound& round, QJsonArray messages, bool quiet, std::exception_ptr& failure);
    void exitCleanUp();

    QString basePrompt();
    ReasoningPreferences preferencesFor(const RoundPlan& plan) const;
    RoundInputs roundInputs(bool toolsOn, bool browserOn) const;

    AgentTurnScope m_turn;
    AgentTurnIntake m_intake;
    Workspace& m_workspace;
    ToolDispatcher& m_dispatcher;
    ToolCallPhase& m_phase;
    const AgentServices& m_services;
    QHash<QUuid, Timestamp>& m_recentFailures;
    ModelRunRequest& m_request;
    RunContext& m_context;
    AgentTurnState& m_state;
};
