#pragma once

#include "base/CancellationToken.h"

#include <QUuid>
#include <optional>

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
    // The run whose receipt the model replies of this task join; set for the
    // whole task of a run, none for work that records nowhere.
    std::optional<QUuid> receiptRun;

    bool isCancelled() const { return cancellation.isCancelled(); }
};
