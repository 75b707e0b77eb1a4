/*
 * Moves the messages from an anchor onwards between a conversation and its saved versions. Putting
 * aside appends them as a new entry and cuts the conversation; swapping exchanges them with an
 * existing entry. Both change the conversation in memory only and need an index within its
 * messages.
 */
#include "turns/versions/MessageBranches.h"

namespace messagebranches {

std::optional<qsizetype> indexOf(const Conversation& conversation, const QUuid& id)
{
    for (qsizetype i = 0; i < conversation.messages.size(); ++i) {
        if (conversation.messages.at(i).id == id)
            return i;
    }
    return std::nullopt;
}

Message putAside(Conversation& conversation, qsizetype index)
{
    // A copy, because the resize below destroys the original.
    const Message anchor = conversation.messages.at(index);
    SavedMessageVersion saved;
    saved.anchor = anchor.id;
    saved.version = anchor.versionOrOne();
    saved.tail = conversation.messages.mid(index);
    if (!conversation.savedVersions)
        conversation.savedVersions.emplace();
    conversation.savedVersions->append(saved);
    conversation.messages.resize(index);

    // Numbered after the append: on a first edit the one saved entry plus one gives version 2.
    Message revision = anchor;
    // versionCount counts the shown branch too: the saved ones plus one.
    revision.extras().version = conversation.versionCount(anchor.id);
    return revision;
}

bool swap(Conversation& conversation, qsizetype index, qint64 version)
{
    if (!conversation.savedVersions)
        return false;
    const Message& shown = conversation.messages.at(index);
    for (SavedMessageVersion& saved : *conversation.savedVersions) {
        // Version numbers repeat between anchors, so both must match.
        if (saved.anchor != shown.id || saved.version != version)
            continue;
        SavedMessageVersion current;
        current.anchor = saved.anchor;
        // The reference shown points into the message list, so it is read before the resize.
        current.version = shown.versionOrOne();
        current.tail = conversation.messages.mid(index);
        conversation.messages.resize(index);
        conversation.messages.append(saved.tail);
        // Overwritten only after its tail was appended. With 3 shown and 1 chosen, the entry that
        // held 1 now holds 3, and the number of entries stays the same.
        saved = std::move(current);
        return true;
    }
    return false;
}

}  // namespace messagebranches
