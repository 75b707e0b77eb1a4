/*
 * Gathers what each message's row is drawn from. fillChatRows() first builds lookups over the
 * conversation and the history, by message or run id, then walks the messages once and copies the
 * matching values into each row. The rows hold no pointers into the history, so they can be kept
 * and compared after it changes.
 */
#include "ui/chat/ChatRowInputs.h"

namespace {

std::optional<GPTProfile> profileWithID(const QList<GPTProfile>& profiles, const QUuid& id)
{
    for (const GPTProfile& profile : profiles)
        if (profile.id == id)
            return profile;
    return std::nullopt;
}

}  // namespace

std::optional<StudioVerification> ChatRowInputs::verification() const
{
    if (!turn || !isTurnEnd)
        return std::nullopt;
    return checks.latest(*turn);
}

QList<ChatRowInputs> fillChatRows(const History& history, const Conversation& conversation,
                                  const ChatRowContext& context)
{
    const QHash<QUuid, QList<OutputFile>> outputs = history.outputCards(conversation.id);
    // A later insert replaces an earlier one, so the last reply in stored order remains: for
    // replies A, B and C of one run, C.
    QHash<QUuid, QUuid> lastReplyOfRun;
    for (const Message& message : conversation.messages)
        if (!message.fromUser && message.runID)
            lastReplyOfRun.insert(*message.runID, message.id);
    QHash<QUuid, qint64> versions;
    for (const SavedMessageVersion& saved : conversation.savedVersions.value_or(QList<SavedMessageVersion>{}))
        versions[saved.anchor] += 1;
    // The first run of each id the messages name; the scan ends once all are found.
    QHash<QUuid, const Run*> runs;
    for (const Message& message : conversation.messages)
        if (message.runID)
            runs.insert(*message.runID, nullptr);
    // An id without a run in the history keeps this above zero, so the scan then goes through to
    // the end and the row's turn stays empty.
    qsizetype missing = runs.size();
    for (auto run = history.runs.cbegin(); missing > 0 && run != history.runs.cend(); ++run) {
        const auto found = runs.find(run->id);
        // The null check keeps the first of several runs with one id, and counts each id down only
        // once.
        if (found != runs.end() && !*found) {
            *found = &*run;
            --missing;
        }
    }

    std::optional<QUrl> directory;
    if (conversation.projectFolder)
        directory = conversation.projectFolder->url();
    const bool grouped = conversation.groupMembers.has_value();

    QList<ChatRowInputs> rows;
    rows.reserve(conversation.messages.size());
    for (const Message& message : conversation.messages) {
        ChatRowInputs row;
        row.message = message;
        // The current text is a version too: two saved ones anchored at the message give 3.
        row.versionCount = 1 + versions.value(message.id);
        if (message.runID) {
            if (const Run* run = runs.value(*message.runID))
                row.turn = *run;
            row.isTurnEnd = lastReplyOfRun.value(*message.runID) == message.id;
            // Only the turn's last reply gets the checks, so a new test or rollback leaves the
            // turn's earlier rows equal to those drawn.
            if (row.turn && row.isTurnEnd)
                row.checks = context.runChecks.value(row.turn->id);
            if (context.activeCrossReviews.contains(*message.runID))
                row.activeReviewer = context.activeCrossReviews.value(*message.runID);
        }
        // Without a resumable reply the optional is empty and equals no id, so no row is
        // resumable.
        row.resumable = context.resumableTaskReplyID == message.id;
        row.outputs = outputs.value(message.id);
        row.directory = directory;
        row.width = context.width;
        row.skin = context.skin;
        row.grouped = grouped;
        if (message.speakerID()) {
            // A group's speaker is looked up among its own members, not the listed roles. An id
            // found in neither place leaves the speaker, and with it the portrait, empty.
            row.speaker = profileWithID(grouped ? *conversation.groupMembers : context.roles, *message.speakerID());
            if (row.speaker && context.portraits)
                row.speakerPortrait = context.portraits->value(row.speaker->id);
        }
        if (message.createdRoleID()) {
            row.createdRole = profileWithID(context.roles, *message.createdRoleID());
            if (row.createdRole && context.portraits)
                row.createdRolePortrait = context.portraits->value(row.createdRole->id);
        }
        // An archived or removed group leaves the title empty.
        if (message.createdGroupID())
            for (const Conversation& other : history.conversations)
                if (other.id == *message.createdGroupID() && !other.isArchived()) {
                    row.createdGroupTitle = other.title;
                    break;
                }
        rows.append(std::move(row));
    }
    return rows;
}
