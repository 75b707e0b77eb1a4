/*
 * Ends a run in a fixed order: cursor, trace, queue and browser panel while its session still
 * exists, then the session itself, then the save and the next queued turn. A step without a
 * function is skipped.
 */
#include "commands/SessionCloseOut.h"

#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <QPointer>

namespace sessioncloseout {

QCoro::Task<> run(Workspace& workspace, RunContext context, bool completed, Steps steps)
{
    WorkspaceSessions& sessions = workspace.sessions();
    if (steps.hideOwnedCursor)
        steps.hideOwnedCursor(context);
    sessions.resume(&context);
    sessions.execution(&context).acceptsSteering = false;
    if (steps.preserveInterruptedTrace)
        steps.preserveInterruptedTrace(context, context.runId);
    if (!completed && steps.pauseQueue)
        steps.pauseQueue(context.conversationId);
    // Tested before close(), while this session still counts, so a size of one means no other is
    // live.
    if (sessions.router().order().size() == 1 && steps.endBrowserTaskPanel)
        steps.endBrowserTaskPanel();
    // The trace is kept above; close() clears the rest and drops the session.
    sessions.close(context, true);
    QSet<QUuid> collaborating = workspace.composer().collaboratingChats();
    if (collaborating.remove(context.conversationId))
        workspace.composer().setCollaboratingChats(collaborating);

    // The workspace may be destroyed during the save; then no queued turn is started.
    QPointer<Workspace> alive(&workspace);
    co_await workspace.persist();
    if (!alive)
        co_return;
    if (steps.startNextQueued)
        co_await steps.startNextQueued();
}

}  // namespace sessioncloseout
