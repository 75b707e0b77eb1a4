#pragma once

#include "agent/AgentRound.h"
#include "agent/AgentTurnFence.h"
#include "agent/AgentTurnScope.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUuid>

class ToolCallPhase;
class ToolDispatcher;
class Workspace;

// What comes into a turn between its requests: the steering messages taken
// at a round head, and a model reply taken apart into tool calls, the loop's
// nudges, a code fence to save or the final reply.
class AgentTurnIntake {
public:
    explicit AgentTurnIntake(AgentTurnScope& turn);

    // Takes every pending steering message into the message list, then sets
    // the stretch's values back to their start.
    QCoro::Task<> takeSteering();
    // Takes the reply of a round's request (or the kept fence of a broken stream).
    QCoro::Task<AgentTurnNext> takeReply(AgentRound& round, QJsonObject reply, bool fromBrokenFence);

private:
    using Next = AgentTurnNext;

    QCoro::Task<Next> deliver(AgentRound& round, QString answer, QJsonObject reply);
    void commit(const QString& answer, const QJsonObject& reply);

    AgentTurnScope& m_turn;
    Workspace& m_workspace;
    ToolDispatcher& m_dispatcher;
    ToolCallPhase& m_phase;
    const AgentServices& m_services;
    QHash<QUuid, Timestamp>& m_recentFailures;
    const ModelRunRequest& m_request;
    RunContext& m_context;
    AgentTurnState& m_state;
    AgentTurnFence m_fence;
};
