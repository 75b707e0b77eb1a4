#include "store/WorkspaceStartup.h"

namespace workspacestartup {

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

QList<QJsonObject> portraitProfiles(const History& history, const QList<QJsonObject>& roles)
{
    QList<QJsonObject> profiles = roles;
    for (const Conversation& conversation : history.conversations) {
        if (conversation.groupMembers)
            profiles.append(*conversation.groupMembers);
        if (conversation.assistantProfile)
            profiles.append(*conversation.assistantProfile);
    }
    return profiles;
}

}  // namespace workspacestartup
