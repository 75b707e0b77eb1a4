/*
 * Puts the part of the state that belongs to one stretch back to its start values, so rounds after
 * steering count and nudge afresh.
 */
#include "agent/AgentTurnState.h"

void AgentTurnState::resetForSteering()
{
    round = 0;
    toolsWithheld = false;
    longToolBudget = false;
    usedUIActions = false;
    settledWeight.reset();
    lightFollowUp = false;
    blankReplyRetry = false;
    blankReplyNudged = false;
    fileToolsNudged = false;
    fenceNudged = false;
    fenceExcluded = false;
    allowArtifactRename = false;
    accessGrantUnused = false;
    completionNudgeSent = false;
    environmentSnapshot.reset();
    tools = ToolPhaseState();
}
