/*
 * Compares the session's current run with the last owner and calls hideOverlay when both exist and
 * match; a match returns true even without a hideOverlay.
 */
#include "monitor/OwnedCursor.h"

#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

namespace ownedcursor {

bool hide(Workspace& workspace, const RunContext& context, const std::optional<QUuid>& lastOwner,
          const std::function<void()>& hideOverlay)
{
    const ConversationSession& session = workspace.sessions().of(context).session();
    if (!session.currentRun || !lastOwner || *session.currentRun != *lastOwner)
        return false;
    if (hideOverlay)
        hideOverlay();
    return true;
}

}  // namespace ownedcursor
