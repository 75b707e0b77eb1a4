/*
 * Builds a small history by hand and checks which conversations may take a turn, which message may
 * be edited, and how queued turns are found and removed. The queue checks come in a fixed order,
 * since the removal changes the history that the last lines look at.
 */
#include "commands/ConversationRecordRules.h"

#include <gtest/gtest.h>

namespace {

TEST(ConversationRecordRules, RecordsArePickedByTheirOwnRules)
{
    History history;
    Conversation open;
    open.id = QUuid::createUuid();
    Conversation archived;
    archived.id = QUuid::createUuid();
    archived.archived = true;
    Conversation restored;
    restored.id = QUuid::createUuid();
    // open leaves the archived field untouched while this one sets it to false; both have to count
    // as not archived.
    restored.archived = false;
    const Message question = Message::make(true, QStringLiteral("问"));
    const Message answer = Message::make(false, QStringLiteral("答"));
    open.messages = {question, answer};
    SavedMessageVersion first{question.id, 1, {}};
    SavedMessageVersion second{question.id, 2, {answer}};
    open.savedVersions = QList<SavedMessageVersion>{first, second};
    history.conversations = {open, archived, restored};

    // An archived conversation takes no turn.
    EXPECT_TRUE(recordrules::turnConversation(history, open.id));
    EXPECT_FALSE(recordrules::turnConversation(history, archived.id));
    EXPECT_TRUE(recordrules::turnConversation(history, restored.id));
    // Only the user's own message can be edited and resent.
    ASSERT_TRUE(recordrules::editableMessage(open, question.id));
    EXPECT_EQ(recordrules::editableMessage(open, question.id)->id, question.id);
    EXPECT_FALSE(recordrules::editableMessage(open, answer.id));

    // Every queued copy of a started turn goes; a removal by id finds the first.
    QueuedTurn copy;
    copy.message = question;
    QueuedTurn other;
    other.message = answer;
    // The question stands at 0 and 2, the answer at 1, so a lookup of the question has to stop at
    // the first of two matches.
    history.queuedTurns = QList<QueuedTurn>{copy, other, copy};
    EXPECT_EQ(recordrules::queuedIndex(history, question.id), 0);
    EXPECT_EQ(recordrules::queuedIndex(history, answer.id), 1);
    // Returns how many went: both copies, which leaves one of three entries. After that the
    // question's lookup gives none, not an index past the end.
    EXPECT_EQ(recordrules::removeQueuedCopies(history, question.id), 2);
    EXPECT_EQ(history.queuedTurns->size(), 1);
    EXPECT_EQ(recordrules::queuedIndex(history, question.id), std::nullopt);
}

}  // namespace
