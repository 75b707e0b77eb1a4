#pragma once

#include "agent/calls/ToolPhaseState.h"

#include <QString>
#include <QStringList>

// The state of one agent turn across its rounds. Flags that last the whole
// turn and flags that a steering message clears live side by side; the
// explicit resetForSteering() states which is which.
struct AgentTurnState {
    int round = 0;            // model requests made since the budget last restarted
    bool engineeringUsed = false;
    ToolPhaseState tools;     // the tool-call half's own state

    void resetForSteering();
};
