/*
 * Runs each model request as its own AgentTurn, built from the runner's services, tool-call phase
 * and failure table.
 */
#include "agent/AgentRunner.h"

#include "agent/AgentTurn.h"
#include "agent/calls/AgentToolCallPhase.h"

AgentRunner::AgentRunner(Workspace& workspace, ToolDispatcher& dispatcher, AgentServices services,
                         std::unique_ptr<ToolCallPhase> phase)
    : m_workspace(workspace), m_dispatcher(dispatcher), m_services(std::move(services)),
      m_phase(phase ? std::move(phase) : std::make_unique<AgentToolCallPhase>())
{
}

AgentRunner::~AgentRunner() = default;

void AgentRunner::setPhase(std::unique_ptr<ToolCallPhase> phase)
{
    // The previous phase is destroyed here, so no turn may still be using it.
    m_phase = phase ? std::move(phase) : std::make_unique<AgentToolCallPhase>();
}

QCoro::Task<> AgentRunner::runModel(ModelRunRequest request, RunContext context)
{
    // The turn lives in the coroutine's frame, so it lasts until run() finishes or throws.
    AgentTurn turn(m_workspace, m_dispatcher, *m_phase, m_services, m_recentFailures, std::move(request),
                   std::move(context));
    co_await turn.run();
}
