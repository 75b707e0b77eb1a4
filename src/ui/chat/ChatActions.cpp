/*
 * Fills in the row callbacks for liking a reply, forking or exporting a conversation and picking a
 * folder. Each holds a QPointer, so a click that comes after the workspace or the view is gone
 * does nothing.
 */
#include "ui/chat/ChatActions.h"

#include "base/Async.h"
#include "commands/ReplyLikes.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "ui/window/DesktopView.h"

#include <QPointer>

namespace {

// Takes the pointer by value: the coroutine may still be suspended after the callback that
// launched it has returned.
QCoro::Task<> saveQuietly(QPointer<Workspace> workspace)
{
    if (workspace)
        co_await workspace->persist();
}

}  // namespace

ChatActions ChatActions::basic(Workspace& workspace, DesktopView& view)
{
    ChatActions actions;
    QPointer<Workspace> store(&workspace);
    QPointer<DesktopView> window(&view);
    actions.toggleLike = [store](const QUuid& message) {
        if (store && replylikes::toggle(*store, message))
            async::launch(saveQuietly(store));
    };
    actions.fork = [store](const QUuid& conversation) {
        if (store)
            ConversationActions::of(*store).fork(conversation);
    };
    actions.exportConversation = [window](const QUuid& conversation) {
        if (window)
            window->exportConversation(conversation);
    };
    actions.pickFolder = [window] {
        if (window)
            window->pickFolder();
    };
    return actions;
}
