#pragma once

#include "base/RunContext.h"
#include "turns/AgentTurnRequest.h"
#include "turns/TurnKinds.h"

#include <QCoroTask>
#include <QList>

class TurnLifecycle;

// The work of a started model turn: the registered kinds in the order of
// their ranks, then the ordinary agent turn with the turn's settings. Part of
// one TurnLifecycle; main thread only.
class TurnWork {
public:
    TurnWork(TurnLifecycle& turns, AgentTurnCall agentTurn) : m_turns(turns), m_agentTurn(std::move(agentTurn)) {}

    // Kinds are kept in the order of their ranks.
    void addKind(TurnWorkKind kind);
    const AgentTurnCall& agentTurn() const { return m_agentTurn; }
    // The session work of a model turn; steerable when no kind may take it.
    SessionWork work(TurnInputs inputs, bool& steerable);

private:
    QCoro::Task<> run(RunContext context, TurnInputs inputs);

    TurnLifecycle& m_turns;
    AgentTurnCall m_agentTurn;
    QList<TurnWorkKind> m_kinds;
};
