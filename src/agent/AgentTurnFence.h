#pragma once

#include "agent/AgentRound.h"
#include "trace/StreamingArtifactFence.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class ToolDispatcher;
class Workspace;
struct AgentTurnScope;

// The loop's own file writes from a reply's code fence: the save of a fence
// round's file (save_text) and the gateway recovery's overwrite of a
// delivered file (write_text_file), with their operation records, receipts,
// checkpoint and failure exits.
class AgentTurnFence {
public:
    explicit AgentTurnFence(AgentTurnScope& turn);

    // Saves the fence's file and returns the reply to deliver, or nothing when
    // the failure leaves the model another round; throws what ends the turn.
    QCoro::Task<std::optional<QString>> save(AgentRound& round, const StreamingArtifactFence& fence);
    // Overwrites the delivered file at path with the fence's code and returns
    // the reply to deliver; throws what ends the turn.
    QCoro::Task<QString> recover(AgentRound& round, const StreamingArtifactFence& fence, QString path);

private:
    Workspace& m_workspace;
    ToolDispatcher& m_dispatcher;
    const ModelRunRequest& m_request;
    RunContext& m_context;
    AgentTurnState& m_state;
};
