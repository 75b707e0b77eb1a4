/*
 * Clears a selected conversation's composer without comparing its text; otherwise drops the parked
 * draft only if it still equals what was sent.
 */
#include "turns/SentDraft.h"

#include "store/ConversationActions.h"
#include "store/Workspace.h"

namespace sentdraft {

void drop(Workspace& workspace, const QUuid& conversation, const QString& sent)
{
    if (workspace.selected() == conversation) {
        workspace.setDraft(QString());
        return;
    }
    ConversationActions& actions = ConversationActions::of(workspace);
    if (actions.parkedDraft(conversation) == sent)
        actions.dropParkedDraft(conversation);
}

}  // namespace sentdraft
