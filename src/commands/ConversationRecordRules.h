#pragma once

#include "store/History.h"

#include <QList>
#include <QUuid>
#include <optional>

// Which records the conversation operations pick out of the history. Every
// search runs in stored order; where one record is wanted the first match wins.
namespace recordrules {

// The conversation a turn runs in: stored and not archived.
const Conversation* turnConversation(const History& history, const QUuid& conversation);
// Removes every queued copy of a turn's message; the others keep their order.
// Returns how many were removed.
qsizetype removeQueuedCopies(History& history, const QUuid& messageID);
// The first queued turn of a message, by index.
std::optional<qsizetype> queuedIndex(const History& history, const QUuid& messageID);
// The message that can be edited and resent: only one the user wrote.
const Message* editableMessage(const Conversation& conversation, const QUuid& messageID);

}  // namespace recordrules
