/*
 * Fills in two operations, like and fork, and leaves the rest unset. Each holds a guarded pointer,
 * so a call after the workspace is destroyed does nothing.
 */
#include "ui/composer/ChatActions.h"

#include "base/Async.h"
#include "commands/ReplyLikes.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"

#include <QPointer>

namespace {

QCoro::Task<> saveQuietly(QPointer<Workspace> workspace)
{
    if (workspace)
        co_await workspace->persist();
}

}  // namespace

ChatActions ChatActions::basic(Workspace& workspace)
{
    ChatActions actions;
    QPointer<Workspace> store(&workspace);
    actions.toggleLike = [store](const QUuid& message) {
        // Saved only when the toggle reports true; the launched save is not waited for.
        if (store && replylikes::toggle(*store, message))
            async::launch(saveQuietly(store));
    };
    actions.fork = [store](const QUuid& conversation) {
        if (store)
            ConversationActions::of(*store).fork(conversation);
    };
    return actions;
}
