/*
 * Plain linear searches that find the stored conversation, message or queued turn an operation
 * works on, with null, nullopt or zero for a miss; the pointers and indexes handed back refer to
 * the history's own lists, so they go stale once those lists change.
 */
#include "commands/ConversationRecordRules.h"

namespace recordrules {

const Conversation* turnConversation(const History& history, const QUuid& conversation)
{
    for (const Conversation& candidate : history.conversations)
        if (candidate.id == conversation && !candidate.isArchived())
            return &candidate;
    return nullptr;
}

qsizetype removeQueuedCopies(History& history, const QUuid& messageID)
{
    // A history without a queue counts the same as one whose queue is empty.
    if (!history.queuedTurns)
        return 0;
    return history.queuedTurns->removeIf([&](const QueuedTurn& turn) { return turn.message.id == messageID; });
}

std::optional<qsizetype> queuedIndex(const History& history, const QUuid& messageID)
{
    if (!history.queuedTurns)
        return std::nullopt;
    for (qsizetype i = 0; i < history.queuedTurns->size(); ++i)
        if (history.queuedTurns->at(i).message.id == messageID)
            return i;
    return std::nullopt;
}

const Message* editableMessage(const Conversation& conversation, const QUuid& messageID)
{
    for (const Message& message : conversation.messages)
        if (message.id == messageID && message.fromUser)
            return &message;
    return nullptr;
}

}  // namespace recordrules
