#include "ui/chat/ChatActions.h"

#include "base/Async.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "ui/window/DesktopView.h"

#include <QPointer>

namespace {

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
        if (!store || !store->selected())
            return;
        const QUuid chat = *store->selected();
        store->modifyHistory([&](History& history) {
            if (Conversation* conversation = history.conversation(chat))
                for (Message& candidate : conversation->messages)
                    if (candidate.id == message) {
                        const bool liked = !candidate.liked.value_or(false);
                        candidate.liked = liked ? std::optional<bool>(true) : std::nullopt;
                    }
        });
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
