#pragma once

#include "agent/AgentTurnState.h"
#include "agent/ModelRunRequest.h"
#include "agent/RoundPlan.h"
#include "base/RunContext.h"
#include "base/Timestamp.h"
#include "provider/ReasoningPreferences.h"

#include <QHash>
#include <QJsonObject>
#include <QUuid>
#include <QString>
#include <optional>

class ToolDispatcher;
class Workspace;

// One round as the tool-call half sees it: the turn (request, state, services
// of the run) and what the round head chose for this request.
struct AgentRound {
    Workspace& workspace;
    RunContext context;
    ToolDispatcher& dispatcher;
    const ModelRunRequest& request;
    AgentTurnState& state;

    RoundPlan plan;  // mode, fence flag, offered and sent definitions
    bool toolsOn = false;
    bool browserOn = false;
    ReasoningPreferences preferences;  // what the request carried
    std::optional<QString> stageNote;  // the note the operations of this round carry
    QJsonObject reply;                 // the reply of this round's request, once it arrived
    // The last failed model request per conversation, kept by the runner.
    QHash<QUuid, Timestamp>* recentModelFailures = nullptr;

    // The access mode of a call: ask when the session forces approvals, else the workspace's.
    Access callMode() const;
    // The names a call of this round may use: the definitions the request carried.
    QSet<QString> offeredNames() const;
};
