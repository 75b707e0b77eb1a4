#include "TurnScenario.h"

#include "store/QueuedTurn.h"
#include "store/RunStatus.h"

using namespace turntest;

namespace {

// A run keeps writing while the user looks at another conversation: what
// it writes, and what is delivered for its conversation, stays in its own.
class HiddenRunIsolation : public TurnScenario {
protected:
    const ConversationSession* session(const QUuid& conversation) const
    {
        return workspace->sessions().router().find(conversation);
    }
    QStringList steps(const QUuid& conversation) const
    {
        const ::Run* run = latestRun(conversation);
        return run ? run->steps : QStringList();
    }
};

TEST_F(HiddenRunIsolation, ARunStreamingWhileAnotherChatIsShownWritesOnlyIntoItsOwn)
{
    server.enqueue(answer({QStringLiteral("甲的"), QStringLiteral("答复")}, 2000));
    const QUuid a = newConversation(QStringLiteral("甲"));
    type(QStringLiteral("甲的问题"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] {
        return session(a) && session(a)->frame.streamingText.contains(QStringLiteral("甲的"));
    }));

    // The user opens B and starts a run there while A still streams.
    server.enqueue(stalled(QStringLiteral("乙在写")));
    const QUuid b = newConversation(QStringLiteral("乙"));
    type(QStringLiteral("乙的问题"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] {
        return workspace->sessions().streamFrame().streamingText.contains(QStringLiteral("乙在写"));
    }));
    ASSERT_EQ(workspace->selected(), std::optional<QUuid>(b));

    ASSERT_TRUE(settle(a));
    EXPECT_EQ(texts(a), (QStringList{QStringLiteral("甲的问题"), QStringLiteral("甲的答复")}));
    EXPECT_EQ(latestRun(a)->status, runstatus::completed);
    EXPECT_EQ(texts(b), (QStringList{QStringLiteral("乙的问题")}));
    EXPECT_EQ(workspace->sessions().streamFrame().streamingText, QStringLiteral("乙在写"));

    // A steering message for A arrives once A's run has ended (its save
    // outlasted the run): it stays in A and never redirects B's run.
    QueuedTurn steer;
    steer.conversation = a;
    steer.message = Message::make(true, QStringLiteral("甲的补充"));
    steer.title = QStringLiteral("甲的补充");
    ASSERT_TRUE(async::runBlocking(turns->deliver(steer, std::nullopt, false, true)));
    EXPECT_EQ(texts(a).last(), QStringLiteral("甲的补充"));
    ASSERT_TRUE(session(b));
    EXPECT_EQ(session(b)->steering.revision, 0);
    EXPECT_TRUE(session(b)->steering.pending.isEmpty());
    EXPECT_FALSE(steps(b).contains(QStringLiteral("已收到补充要求")));
    EXPECT_EQ(workspace->sessions().streamFrame().streamingText, QStringLiteral("乙在写"));
    EXPECT_TRUE(isLive(b));

    // The user's stop ends the shown run only, and keeps its text in B.
    turns->stop();
    ASSERT_TRUE(settle(b));
    EXPECT_EQ(latestRun(b)->status, runstatus::stopped);
    EXPECT_EQ(texts(b), (QStringList{QStringLiteral("乙的问题"), QStringLiteral("乙在写")}));
    EXPECT_EQ(chat(b).messages.last().runID, latestRun(b)->id);
    EXPECT_EQ(texts(a), (QStringList{QStringLiteral("甲的问题"), QStringLiteral("甲的答复"), QStringLiteral("甲的补充")}));
    EXPECT_EQ(latestRun(a)->status, runstatus::completed);
}

}  // namespace
