/*
 * Forks a conversation whose three replies each point to a run, one live with a picture, one ended
 * with a picture and one live without, and compares the copy with the source. The fork is reached
 * through the history's first conversation, and its runs through the run ids in its messages. The
 * source's live run is then looked up again to show that closing the copy left it alone.
 */
#include "WorkspaceTestSupport.h"
#include "store/ConversationActions.h"
#include "store/RunStatus.h"

#include <gtest/gtest.h>

using namespace storetest;

namespace {

::Run runWithPicture(const QUuid& conversation, const QString& status, bool finished)
{
    ::Run run = ::Run::make(conversation, QStringLiteral("任务"), status);
    if (finished)
        run.finishedAt = Timestamp::now();
    ChatOperation operation;
    operation.id = QUuid::createUuid();
    // A snapshot without an image is enough for the fork to treat the run as one with a picture
    // and copy it.
    operation.extras().visualSnapshot = OperationVisualSnapshot{};
    run.operations = QList<ChatOperation>{operation};
    return run;
}

// Every copied run that had not ended is closed: no task carries the copy on,
// whichever session ran the original. Ended runs are copied as they are, and
// runs without pictures stay shared with the source.
TEST(ConversationFork, ClosesEveryCopiedRunThatHadNotEnded)
{
    WorkspaceHome home;
    std::unique_ptr<Workspace> workspace = home.open();
    Conversation source;
    source.id = QUuid::createUuid();
    source.title = QStringLiteral("源");
    const ::Run live = runWithPicture(source.id, runstatus::running, false);
    const ::Run ended = runWithPicture(source.id, runstatus::completed, true);
    const ::Run plain = ::Run::make(source.id, QStringLiteral("无画面"), runstatus::running);
    // The replies follow this order, so messages 0, 1 and 2 of the copy belong to live, ended and
    // plain.
    for (const ::Run* run : {&live, &ended, &plain}) {
        Message reply = Message::make(false, run->title);
        reply.runID = run->id;
        source.messages.append(reply);
    }
    workspace->modifyHistory([&](History& history) {
        history.conversations.prepend(source);
        history.runs.append({live, ended, plain});
    });

    ConversationActions::of(*workspace).fork(source.id);
    const Conversation& copy = workspace->history().conversations.first();
    ASSERT_EQ(copy.title, QStringLiteral("源 · 分支"));
    ASSERT_EQ(copy.messages.size(), 3);
    EXPECT_EQ(workspace->selected(), copy.id);

    const ::Run* liveCopy = workspace->history().run(*copy.messages.at(0).runID);
    const ::Run* endedCopy = workspace->history().run(*copy.messages.at(1).runID);
    ASSERT_TRUE(liveCopy && endedCopy);
    EXPECT_NE(liveCopy->id, live.id);
    EXPECT_EQ(liveCopy->conversation, copy.id);
    EXPECT_EQ(liveCopy->status, runstatus::interrupted);
    EXPECT_TRUE(liveCopy->finishedAt.has_value());
    EXPECT_EQ(endedCopy->status, runstatus::completed);
    // Equal to the source's time, so the fork does not stamp a run that had already ended.
    EXPECT_EQ(endedCopy->finishedAt, ended.finishedAt);
    // This run is live too, but the copied message keeps the source's run id, so there is no
    // second run to close.
    EXPECT_EQ(copy.messages.at(2).runID, plain.id) << "a run without pictures is not copied";

    // Fetched from the history because the local live is a value made before the fork and would
    // not show a change.
    const ::Run* original = workspace->history().run(live.id);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->status, runstatus::running) << "the source's run keeps running";
    EXPECT_FALSE(original->finishedAt.has_value());
}

}  // namespace
