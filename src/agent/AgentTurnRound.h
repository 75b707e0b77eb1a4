#pragma once

#include "agent/AgentRound.h"
#include "agent/AgentTurnIntake.h"
#include "agent/AgentTurnScope.h"
#include "agent/RoundPlan.h"
#include "provider/ReasoningPreferences.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <exception>

class ToolCallPhase;
class ToolDispatcher;
class Workspace;

// One round of a turn: steering intake, the round count and budget, the
// system message and tools, the model request with its stream callbacks and
// the pause gate, then the reply's intake.
class AgentTurnRound {
public:
    explicit AgentTurnRound(AgentTurnScope& turn);

    QCoro::Task<AgentTurnNext> run();

private:
    using Next = AgentTurnNext;

    QCoro::Task<QJsonObject> request(AgentRound& round, QJsonArray messages, bool quiet, std::exception_ptr& failure);
    QString basePrompt();
    ReasoningPreferences preferencesFor(const RoundPlan& plan) const;
    RoundInputs roundInputs(bool toolsOn, bool browserOn) const;

    AgentTurnScope& m_turn;
    Workspace& m_workspace;
    ToolDispatcher& m_dispatcher;
    ToolCallPhase& m_phase;
    const AgentServices& m_services;
    QHash<QUuid, Timestamp>& m_recentFailures;
    const ModelRunRequest& m_request;
    RunContext& m_context;
    AgentTurnState& m_state;
    AgentTurnIntake m_intake;
};
