#pragma once

#include "agent/AgentServices.h"
#include "agent/AgentTurnRound.h"
#include "agent/AgentTurnScope.h"
#include "agent/AgentTurnState.h"
#include "agent/ModelRunRequest.h"
#include "base/RunContext.h"
#include "base/Timestamp.h"

#include <QCoroTask>
#include <QHash>
#include <QUuid>

class ToolCallPhase;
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
    void exitCleanUp();

    AgentTurnScope m_turn;
    AgentTurnRound m_round;
    Workspace& m_workspace;
    ToolCallPhase& m_phase;
    const AgentServices& m_services;
    const ModelRunRequest& m_request;
    RunContext& m_context;
    AgentTurnState& m_state;
};
