/*
 * Wraps a runner as a callable; each call moves its context and request into a coroutine that
 * awaits the model run.
 */
#include "turns/AgentTurnRequest.h"

#include "agent/AgentRunner.h"

namespace {
QCoro::Task<> runWith(AgentRunner* runner, RunContext context, ModelRunRequest request)
{
    co_await runner->runModel(std::move(request), std::move(context));
}
}  // namespace

AgentTurnCall agentTurnOf(AgentRunner& runner)
{
    AgentRunner* target = &runner;
    return [target](RunContext context, ModelRunRequest request) {
        return runWith(target, std::move(context), std::move(request));
    };
}
