#pragma once

#include "store/Conversation.h"

#include <optional>

// The branches of an edited user message: the conversation's own messages
// from that message on are its shown branch, numbered by the message's
// version; every other branch is a saved version with the same anchor.
namespace messagebranches {

// The index of the message with id, none when there is none.
std::optional<qsizetype> indexOf(const Conversation& conversation, const QUuid& id);

// Puts the branch from index (the anchor message included) aside at the end
// of the saved versions, cuts the conversation there, and returns the
// revision: the anchor message numbered one past every branch of its anchor.
Message putAside(Conversation& conversation, qsizetype index);

// Swaps the branch from index with the saved version of that message's id
// numbered version, keeping the saved entry's place; false (nothing changed)
// when there is no such saved version.
bool swap(Conversation& conversation, qsizetype index, qint64 version);

}  // namespace messagebranches
