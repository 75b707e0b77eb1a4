#pragma once

#include "agent/AgentServices.h"
#include "agent/ModelRunRequest.h"
#include "agent/ToolCallPhase.h"
#include "base/RunContext.h"
#include "base/Timestamp.h"

#include <QCoroTask>
#include <QHash>
#include <QUuid>
#include <memory>

class ToolDispatcher;
class Workspace;

// Runs agent turns over one workspace: the work of a run that the turn
// lifecycle starts (runModel). Keeps the time of the last failed model
// request per conversation. Main thread only.
class AgentRunner {
public:
    // phase: the tool-call half; none: AgentToolCallPhase without hooks.
    AgentRunner(Workspace& workspace, ToolDispatcher& dispatcher, AgentServices services = {},
                std::unique_ptr<ToolCallPhase> phase = nullptr);
    ~AgentRunner();

    // Answers the newest message of request.conversation as one agent turn in
    // the run of context. Returns once the reply is appended; throws what ended it.
    QCoro::Task<> runModel(ModelRunRequest request, RunContext context);

    // none: AgentToolCallPhase without hooks.
    void setPhase(std::unique_ptr<ToolCallPhase> phase);
    AgentServices& services() { return m_services; }

    // The last failed model request per conversation.
    QHash<QUuid, Timestamp>& recentModelFailures() { return m_recentFailures; }

private:
    Workspace& m_workspace;
    ToolDispatcher& m_dispatcher;
    AgentServices m_services;
    std::unique_ptr<ToolCallPhase> m_phase;
    QHash<QUuid, Timestamp> m_recentFailures;
};
