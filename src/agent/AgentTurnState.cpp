#include "agent/AgentTurnState.h"

void AgentTurnState::resetForSteering()
{
    round = 0;
}
