/*
 * Reads a history without changing it, to choose the conversation to select and to collect
 * profiles from the roles and the conversations.
 */
#include "store/WorkspaceStartup.h"

namespace workspacestartup {

// A selection that is archived or no longer stored falls back to the first unarchived conversation
// in list order; without one, nothing is returned.
std::optional<QUuid> restoredSelection(const History& history)
{
    std::optional<QUuid> first;
    for (const Conversation& conversation : history.conversations) {
        if (conversation.isArchived())
            continue;
        if (history.selected && conversation.id == *history.selected)
            return conversation.id;
        if (!first)
            first = conversation.id;
    }
    return first;
}

// Archived conversations count too, and duplicates are kept.
QList<GPTProfile> portraitProfiles(const History& history, const QList<GPTProfile>& roles)
{
    QList<GPTProfile> profiles = roles;
    for (const Conversation& conversation : history.conversations) {
        if (conversation.assistantProfile)
            profiles.append(*conversation.assistantProfile);
        if (conversation.groupMembers)
            profiles.append(*conversation.groupMembers);
    }
    return profiles;
}

}  // namespace workspacestartup
