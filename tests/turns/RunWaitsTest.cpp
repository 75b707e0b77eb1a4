#include "TurnScenario.h"

#include "store/HistoryDocument.h"
#include "store/WorkspaceEnvironment.h"
#include "store/RunStatus.h"
#include "tools/ToolHost.h"

#include <QFile>

using namespace turntest;

namespace {

class RunWaits : public TurnScenario {};

// A session work that asks before its side effect, then records the step.
QCoro::Task<> askFirst(ToolHost* host, RunContext context)
{
    co_await host->allow(context, QStringLiteral("运行命令"), QStringLiteral("rm -rf build"), QStringLiteral("terminal"));
    host->updateRun(context, runstatus::running, QStringLiteral("已执行"));
}

TEST_F(RunWaits, AnApprovalEndsTheRunByTheAnswer)
{
    struct Row {
        const char* name;
        std::function<void(TurnScenario&, TurnLifecycle&, const Approval&)> answer;
        QString status;
        QStringList replies;  // assistant messages the run adds
        bool queuePaused;
    };
    const Row rows[] = {
        {"approved", [](TurnScenario&, TurnLifecycle& t, const Approval& a) {
             t.workspace().sessions().shownForUser().resolve(true, a.id);
         },
         runstatus::completed, {}, false},
        {"declined", [](TurnScenario&, TurnLifecycle& t, const Approval& a) {
             t.workspace().sessions().shownForUser().resolve(false, a.id);
         },
         runstatus::declined, {QStringLiteral("你已拒绝「运行命令」，任务已停止。")}, true},
        {"stopped while it waits", [](TurnScenario&, TurnLifecycle& t, const Approval&) { t.stop(); },
         runstatus::stopped, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QUuid id = newConversation();
        Message question = Message::make(true, QStringLiteral("清理一下"));
        workspace->modifyHistory([&](History& history) { history.conversation(id)->messages.append(question); });
        // A turn waiting behind the run, to see whether its queue pauses.
        QueuedTurn waiting;
        waiting.conversation = id;
        waiting.message = Message::make(true, QStringLiteral("之后"));
        waiting.title = QStringLiteral("之后");
        waiting.connectionID = connection.id;
        waiting.model = QStringLiteral("test-model");

        ToolHost* host = &runtime->host();
        const std::optional<RunContext> run = turns->startSession(
            id, QStringLiteral("清理"), false, false, [host](RunContext context) { return askFirst(host, context); });
        ASSERT_TRUE(run);
        // Queued while a run is live, it starts by itself once it may.
        ASSERT_TRUE(async::runBlocking(turns->deliver(waiting, std::nullopt, true, false)));
        EXPECT_TRUE(turns->isAutomatic(waiting.message.id));
        ASSERT_TRUE(pumpUntil([&] { return workspace->sessions().shown().approval().has_value(); }));
        EXPECT_EQ(latestRun(id)->status, runstatus::awaitingApproval);

        if (!row.queuePaused)
            server.enqueue(answer({QStringLiteral("之后的答复")}));
        row.answer(*this, *turns, *workspace->sessions().shown().approval());
        ASSERT_TRUE(pumpUntil([&] { return !isLive(id) || workspace->sessions().router().find(id)->currentRun != run->runId; }));
        const ::Run* ended = nullptr;
        for (const ::Run& stored : workspace->history().runs)
            if (stored.id == run->runId)
                ended = &stored;
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->status, row.status);
        QStringList replies;
        for (const Message& message : chat(id).messages)
            if (!message.fromUser && message.runID == run->runId)
                replies.append(message.text);
        EXPECT_EQ(replies, row.replies);
        EXPECT_EQ(ended->steps.contains(QStringLiteral("已执行")), row.status == runstatus::completed);
        if (row.queuePaused) {
            // The waiting turn stays, no longer sent by itself.
            EXPECT_FALSE(turns->isAutomatic(waiting.message.id));
            EXPECT_EQ(workspace->history().queuedTurns->size(), 1);
        } else {
            ASSERT_TRUE(pumpUntil([&] { return texts(id).contains(QStringLiteral("之后的答复")); }));
            ASSERT_TRUE(settle(id));
            EXPECT_TRUE(workspace->history().queuedTurns->isEmpty());
        }
        workspace->modifyHistory([&](History& history) { history.queuedTurns.reset(); });
        workspace->setNotice(std::nullopt);
    }
}

TEST_F(RunWaits, APausedReplyHoldsStillResumesAndSurvivesAQuit)
{
    server.enqueue(answer({QStringLiteral("前半"), QStringLiteral("后半")}, 400));
    const QUuid id = newConversation();
    type(QStringLiteral("讲个故事"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] {
        return workspace->sessions().streamFrame().streamingText == QStringLiteral("前半");
    }));
    turns->pause();
    ASSERT_TRUE(workspace->sessions().shown().pausedAt());

    // The file holds the partial reply as a cut-off one; memory does not.
    ASSERT_TRUE(pumpUntil([&] {
        const History file = storedHistory();
        const Conversation* written = file.conversation(id);
        return written && written->messages.size() == 2;
    }));
    const History stored = storedHistory();
    const Conversation* saved = stored.conversation(id);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->messages.size(), 2);
    EXPECT_EQ(saved->messages.last().text, QStringLiteral("前半"));
    EXPECT_EQ(saved->messages.last().interrupted, true);
    EXPECT_EQ(chat(id).messages.size(), 1);

    // A quit now: the next launch finds the cut-off reply and the run marked as interrupted.
    {
        WorkspaceEnvironment environment;
        environment.appFolder = home.dataHome() + QStringLiteral("/Halvex");
        environment.documentsFolder = home.path() + QStringLiteral("/Documents");
        environment.defaults = &home.defaults();
        environment.keychain = &keychain;
        environment.writer = &writer;
        Workspace relaunched(std::move(environment));
        async::runBlocking(relaunched.load());
        const Conversation* found = relaunched.history().conversation(id);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->messages.size(), 2);
        EXPECT_EQ(found->messages.last().text, QStringLiteral("前半"));
        EXPECT_EQ(found->messages.last().interrupted, true);
        EXPECT_FALSE(runstatus::isLive(relaunched.history().runs.first().status));
    }

    // The paused stream does not go on by itself.
    pumpFor(900);
    EXPECT_TRUE(isLive(id));
    EXPECT_EQ(chat(id).messages.size(), 1);

    // An empty send resumes it; the request is not repeated.
    type(QString());
    turns->send();
    EXPECT_FALSE(workspace->sessions().shown().pausedAt());
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(latestRun(id)->status, runstatus::completed);
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("讲个故事"), QStringLiteral("前半后半")}));
    // The next save carries the whole reply and no longer the cut-off one.
    EXPECT_TRUE(pumpUntil([&] {
        const History stored = storedHistory();
        const Conversation* saved = stored.conversation(id);
        return saved && saved->messages.size() == 2 && saved->messages.last().text == QStringLiteral("前半后半");
    }));
}

TEST_F(RunWaits, SendingTextWhilePausedReplacesTheRunAfterItEnded)
{
    server.enqueue(stalled(QStringLiteral("写到一半")));
    server.enqueue(answer({QStringLiteral("换个题目的答复")}));
    const QUuid id = newConversation();
    type(QStringLiteral("第一题"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return workspace->sessions().streamFrame().streamingText == QStringLiteral("写到一半"); }));
    turns->pause();
    ASSERT_TRUE(workspace->sessions().shown().pausedAt());

    type(QStringLiteral("换个题目"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return texts(id).contains(QStringLiteral("换个题目的答复")); }));
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("第一题"), QStringLiteral("写到一半"), QStringLiteral("换个题目"),
                                      QStringLiteral("换个题目的答复")}));
    EXPECT_EQ(workspace->history().runs.at(1).status, runstatus::stopped);
    EXPECT_EQ(latestRun(id)->status, runstatus::completed);
}

TEST_F(RunWaits, AReplacementIsDroppedWhenTheSelectionMovedMeanwhile)
{
    server.enqueue(stalled(QStringLiteral("写到一半")));
    const QUuid id = newConversation();
    type(QStringLiteral("第一题"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return workspace->sessions().streamFrame().streamingText == QStringLiteral("写到一半"); }));
    turns->pause();
    ASSERT_TRUE(workspace->sessions().shown().pausedAt());

    type(QStringLiteral("换个题目"));
    turns->send();
    const QUuid other = newConversation(QStringLiteral("别处"));
    ASSERT_TRUE(settle(id));
    pumpFor(100);
    EXPECT_EQ(latestRun(id)->status, runstatus::stopped);
    EXPECT_FALSE(texts(id).contains(QStringLiteral("换个题目")));
    EXPECT_TRUE(chat(other).messages.isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
}

}  // namespace
