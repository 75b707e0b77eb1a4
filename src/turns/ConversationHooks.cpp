/*
 * Fills three hooks of the workspace's ConversationActions with calls to the turn lifecycle and
 * the background command manager. The hooks hold guarded pointers, so a call that comes after its
 * target is destroyed does nothing.
 */
#include "turns/ConversationHooks.h"

#include "base/Async.h"
#include "shell/BackgroundCommandManager.h"
#include "store/ConversationActions.h"
#include "turns/TurnLifecycle.h"

#include <QPointer>

namespace conversationhooks {

void install(TurnLifecycle& turns, BackgroundCommandManager& background)
{
    ConversationActions::Hooks& hooks = ConversationActions::of(turns.workspace()).hooks();
    QPointer<TurnLifecycle> lifecycle(&turns);
    hooks.stopRun = [lifecycle](const RunContext& context) {
        if (lifecycle)
            lifecycle->stop(context);
    };
    hooks.pauseQueue = [lifecycle](const QUuid& conversation) {
        if (lifecycle)
            lifecycle->pauseQueue(conversation);
    };
    QPointer<BackgroundCommandManager> commands(&background);
    hooks.stopBackgroundCommands = [commands](const QUuid& conversation) {
        // Launched without being awaited, so the hook can return before the commands have ended.
        if (commands)
            async::launch(commands->stopAll(conversation));
    };
}

}  // namespace conversationhooks
