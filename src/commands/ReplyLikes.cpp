/*
 * Finds a reply by id in the selected conversation and inverts its like inside one history
 * modification, leaving through an early false while nothing has been touched.
 */
#include "commands/ReplyLikes.h"

#include "store/Workspace.h"

namespace replylikes {

bool toggle(Workspace& workspace, const QUuid& message)
{
    if (!workspace.selected())
        return false;
    const QUuid chat = *workspace.selected();
    const Conversation* shown = workspace.history().conversation(chat);
    if (!shown)
        return false;
    qsizetype index = -1;
    for (qsizetype i = 0; i < shown->messages.size() && index < 0; ++i)
        if (shown->messages[i].id == message && !shown->messages[i].fromUser)
            index = i;
    if (index < 0)
        return false;
    // The index still fits, since nothing between the search and this call changes the history.
    workspace.modifyHistory([&](History& history) {
        Message& reply = history.conversation(chat)->messages[index];
        reply.liked = !reply.liked.value_or(false);
    });
    return true;
}

}  // namespace replylikes
