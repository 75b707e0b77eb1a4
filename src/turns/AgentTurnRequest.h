#pragma once

#include "agent/ModelRunRequest.h"
#include "base/RunContext.h"

#include <QCoroTask>
#include <functional>

class AgentRunner;

// Runs one agent turn in the run of context; returns once its reply is stored.
using AgentTurnCall = std::function<QCoro::Task<>(RunContext, ModelRunRequest)>;

// The agent turn of a runner (which must outlive the call).
AgentTurnCall agentTurnOf(AgentRunner& runner);
