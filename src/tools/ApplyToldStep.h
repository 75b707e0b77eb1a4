#pragma once

#include "base/RunContext.h"
#include "confined/ConfinedRunFailure.h"

class ToolHost;

// Puts what a confined run's apply told on the command's step in progress,
// as a finished run's note is put there, when the run threw.
void recordApplyTold(ToolHost& host, const RunContext& context, const ConfinedApplyTold& told);
