#include "turns/TurnLifecycle.h"

#include "store/Workspace.h"

TurnLifecycle::TurnLifecycle(Workspace& workspace, AgentTurnCall agentTurn, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_agentTurn(std::move(agentTurn)), m_classifier(workspace)
{
}

TurnLifecycle::~TurnLifecycle() = default;
