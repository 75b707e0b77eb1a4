/*
 * Checks what appending a message to a conversation does to the message, to the files its run
 * delivered and to the saved history. AppendHome sets up a live run and file records that differ
 * from a claimable one in a single respect each. The tests append through the workspace and then
 * read the result back from its history, so they judge the stored message and not the local copy.
 * A table covers run stamping and file claiming; the tests after it cover the speaker, the number
 * of saves and which run counts as visible.
 */
#include "SessionTestHome.h"

#include <functional>
#include <gtest/gtest.h>

using namespace storetest;

namespace {

// The path is built from the new id, so each record gets its own url; nothing is written to disk
// here. Leaving out the message id makes the file free to be claimed.
OutputFile delivered(const QUuid& conversation, const QUuid& run, std::optional<QUuid> message = std::nullopt)
{
    OutputFile file;
    file.id = QUuid::createUuid();
    file.conversation = conversation;
    file.runID = run;
    file.messageID = message;
    file.url = StoredUrl::fromLocalPath(QStringLiteral("/tmp/delivered-") + file.id.toString(QUuid::WithoutBraces));
    return file;
}

// A conversation with a live run and four delivered files: one free file of
// the run, one already attached to an earlier reply, one of another run and
// one of the run but filed under another conversation.
struct AppendHome : SessionTestHome {
    // The initialisers run in this order, and the order matters: otherRun and the files use the
    // ids held by context, otherConversation and earlierReply.
    RunContext context = start(QStringLiteral("主对话"));
    QUuid otherConversation = addConversation(QStringLiteral("旁边"));
    QUuid earlierReply = QUuid::createUuid();
    QUuid otherRun = addRun(context.conversationId, runstatus::completed);
    OutputFile freeFile = delivered(context.conversationId, context.runId);
    OutputFile attachedFile = delivered(context.conversationId, context.runId, earlierReply);
    OutputFile otherRunFile = delivered(context.conversationId, otherRun);
    OutputFile otherChatFile = delivered(otherConversation, context.runId);

    AppendHome()
    {
        workspace->modifyHistory([&](History& history) {
            history.files = {freeFile, attachedFile, otherRunFile, otherChatFile};
        });
    }
    // Looks the record up by id in the current history, because the members above are copies that
    // an append does not update. An empty result means that no message owns the file.
    std::optional<QUuid> ownerOf(const OutputFile& file) const
    {
        for (const OutputFile& stored : workspace->history().files)
            if (stored.id == file.id)
                return stored.messageID;
        return std::nullopt;
    }
    // Returns a reference into the workspace's history, so call it again after another append. The
    // conversation must exist and hold at least one message.
    const Message& last() const
    {
        return workspace->history().conversation(context.conversationId)->messages.last();
    }
};

TEST(MessageAppend, StampsRepliesWithTheirRunAndClaimsOnlyFreeFilesOfIt)
{
    // An id that belongs to no run in the home, so a message that kept its own runID can be told
    // from one stamped with the context's run.
    const QUuid ownRun = QUuid::createUuid();
    struct Row {
        const char* name;
        bool fromUser;
        std::function<void(AppendHome&, Message&)> setup;
        bool outsideRun;      // appended as no run's message
        bool stampedWithRun;  // else the message keeps its own runID
        bool claims;
    };
    const Row rows[] = {
        {"a reply of the current run", false, [](AppendHome&, Message&) {}, false, true, true},
        {"a user message during a run", true, [](AppendHome&, Message&) {}, false, false, false},
        {"a cut-off reply", false, [](AppendHome&, Message& m) { m.interrupted = true; }, false, true, false},
        {"a reply of a failed run", false,
         [](AppendHome& h, Message&) {
             // Failing the run before the append separates the two effects: the reply still gets
             // the run's id, but the free file stays unowned.
             h.workspace->modifyHistory([&](History& history) { history.run(h.context.runId)->status = runstatus::failed; });
         },
         false, true, false},
        {"a reply while no run is current", false,
         [](AppendHome& h, Message&) { h.sessions().of(h.context).setCurrentRun(std::nullopt); }, false, false, false},
        {"a background reply while another conversation's run is shown", false,
         [](AppendHome& h, Message&) {
             // Opens and selects a run elsewhere, so a stamp taken from the selection would carry
             // the wrong id. The append must follow the context it is given.
             h.sessions().open(h.otherConversation, h.addRun(h.otherConversation), false, true);
             h.workspace->setSelected(h.otherConversation);
         },
         false, true, true},
        {"a reply outside any run while the conversation's run is shown", false,
         [](AppendHome& h, Message&) { h.workspace->setSelected(h.context.conversationId); }, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new home for each row keeps one row's claimed files and changed runs from reaching the
        // next.
        AppendHome home;
        Message message = Message::make(row.fromUser, QStringLiteral("内容"));
        message.runID = ownRun;
        // Runs before the append and may change both the home and the message, as the cut-off row
        // does by setting interrupted.
        row.setup(home, message);
        if (row.outsideRun)
            home.workspace->appendOutsideRun(message, home.context.conversationId);
        else
            home.workspace->append(message, home.context.conversationId, home.context);

        const Message& added = home.last();
        EXPECT_EQ(added.id, message.id);
        EXPECT_EQ(added.runID, row.stampedWithRun ? home.context.runId : ownRun);
        EXPECT_EQ(home.ownerOf(home.freeFile), row.claims ? std::optional<QUuid>(message.id) : std::nullopt);
        // The next three files must keep their owner state in each row: a claim neither takes over
        // an attached file nor reaches another run or conversation.
        EXPECT_EQ(home.ownerOf(home.attachedFile), home.earlierReply);
        EXPECT_EQ(home.ownerOf(home.otherRunFile), std::nullopt);
        EXPECT_EQ(home.ownerOf(home.otherChatFile), std::nullopt);
    }
}

TEST(MessageAppend, TheTakingRoleSpeaksForRepliesOnly)
{
    AppendHome home;
    const QUuid role = QUuid::createUuid();
    home.context.session->takingTask =
        QJsonObject{{QStringLiteral("id"), role.toString(QUuid::WithoutBraces)}, {QStringLiteral("name"), QStringLiteral("审稿人")}};

    // The reply arrives with another speaker already set, which shows that the taking role
    // overwrites it and does not just fill a gap.
    Message reply = Message::make(false, QStringLiteral("回复"));
    reply.extras().speaker = QStringLiteral("别人");
    reply.extras().speakerID = QUuid::createUuid();
    home.workspace->append(reply, home.context.conversationId, home.context);
    EXPECT_EQ(home.last().speaker(), QStringLiteral("审稿人"));
    EXPECT_EQ(home.last().speakerID(), role);

    home.workspace->append(Message::make(true, QStringLiteral("问题")), home.context.conversationId, home.context);
    EXPECT_FALSE(home.last().speaker());
    EXPECT_FALSE(home.last().speakerID());
}

TEST(MessageAppend, SavesOnceAndNothingForAnUnknownConversation)
{
    AppendHome home;
    // Lets the writes caused by building the home finish before the counter is zeroed; in the
    // other order a late one would count against the append.
    home.settledWrites();
    home.writes = 0;
    home.workspace->append(Message::make(false, QStringLiteral("无处可去")), QUuid::createUuid(), home.context);
    EXPECT_EQ(home.settledWrites(), 0);

    // The counter is not reset in between, so the 1 below is the total for both appends: 0 for the
    // unknown conversation and 1 for this one.
    home.workspace->append(Message::make(false, QStringLiteral("回复")), home.context.conversationId, home.context);
    EXPECT_EQ(home.settledWrites(), 1);
    EXPECT_EQ(home.storedHistory().conversation(home.context.conversationId)->messages.size(), 1);
}

TEST(MessageAppend, TheVisibleRunIsTheSelectedConversationsOnly)
{
    AppendHome home;
    home.workspace->setSelected(home.context.conversationId);
    ASSERT_TRUE(home.workspace->visibleRun());
    EXPECT_EQ(home.workspace->visibleRun()->id, home.context.runId);

    // The first conversation's run is still live but no longer selected, and this conversation has
    // no run of its own.
    home.workspace->setSelected(home.otherConversation);
    EXPECT_FALSE(home.workspace->visibleRun());
    home.workspace->setSelected(std::nullopt);
    // With nothing selected the oldest live run is projected, but it is not visible.
    EXPECT_TRUE(home.sessions().shown().running());
    EXPECT_FALSE(home.workspace->visibleRun());
}

}  // namespace
