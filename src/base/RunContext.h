#pragma once

#include "base/CancellationToken.h"

#include <QUuid>

class Workspace;
class ConversationSession;

// What code acting for one run needs, passed down explicitly: the run never
// falls back to "the selected conversation".
struct RunContext {
    Workspace* workspace = nullptr;
    ConversationSession* session = nullptr;
    QUuid conversationId;
    QUuid runId;
    CancellationToken cancellation;
    // The session's steering revision when this step began; a newer one redirects the turn.
    int steeringRevision = 0;

    bool isCancelled() const { return cancellation.isCancelled(); }
};
