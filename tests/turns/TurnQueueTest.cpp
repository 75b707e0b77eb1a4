/*
 * Tests when queued turns start, wait or pause. Most tests hold a run open in a blocker
 * conversation, queue turns in other conversations, then release the blocker and look at what
 * moved from the queue into the chats. A clock question is answered by a special turn, so no model
 * server is needed for a turn to finish. One test also holds the history writes on the writer's
 * thread, to fix the order in which two saves end.
 */
#include "base/Async.h"
#include "TurnScenario.h"

#include "provider/Connections.h"
#include "store/ConversationActions.h"
#include "store/RunStatus.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace turntest;

namespace {

// Compared as a whole string, so a turn counts as a local one only with exactly this text.
const QString clockQuestion = QStringLiteral("现在几点");
const QString clockAnswer = QStringLiteral("现在是十点。");
const QString queuePausedNotice =
    QStringLiteral("队列已暂停。请恢复消息使用的 API 连接和模型，或移除该消息后重新发送。");

// The wait is taken by value: the coroutine keeps its own copy, which shares its state with the
// fixture's gate, so completing the gate there ends the wait here.
QCoro::Task<> holdUntil(OneShotWait<bool> gate)
{
    co_await gate.wait();
}

// The result stays nullopt until deliver() returns, which lets a test tell a delivery still under
// way from one that was refused. Both pointers must stay valid until then.
QCoro::Task<> deliverInto(TurnLifecycle* turns, QueuedTurn turn, std::optional<bool>* delivered)
{
    *delivered = co_await turns->deliver(std::move(turn), std::nullopt, false, false);
}

// The history writes held on the writer's thread: the first until firstOpen,
// the second until secondOpen; they outlive every fixture.
std::atomic<int> heldWrites{0};
// Atomic, as the test's thread opens them while the writer's thread polls. They start open, so
// nothing is held until a test closes them.
std::atomic<bool> firstOpen{true};
std::atomic<bool> secondOpen{true};

void holdWrite()
{
    // The count decides the gate: write 1 waits for firstOpen and write 2 for secondOpen. Write 3
    // also picks secondOpen, but the loop's limit of 2 lets it straight through.
    const int write = ++heldWrites;
    std::atomic<bool>& open = write == 1 ? firstOpen : secondOpen;
    while (write <= 2 && !open)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Turns queued behind a run that holds until released; a clock question is
// answered locally without a model.
class TurnQueue : public TurnScenario {
public:
    OneShotWait<bool> gate;
    QUuid blocker;

    void SetUp() override
    {
        TurnScenario::SetUp();
        SpecialTurn clock;
        clock.name = QStringLiteral("clock");
        // For any other text the list stays empty, and such a turn then needs its connection and
        // model; the rows with a poem further down rely on that.
        clock.answer = [](const QueuedTurn& turn, const std::optional<ModelChoice>&) {
            QList<Message> replies;
            if (turn.message.text == clockQuestion)
                replies.append(Message::make(false, clockAnswer));
            return replies;
        };
        turns->addSpecialTurn(clock);
    }
    void hold()
    {
        blocker = newConversation(QStringLiteral("占位"));
        // The run captures this copy and not the fixture, so a test may put a new gate in the
        // member later without touching a run already started.
        OneShotWait<bool> held = gate;
        turns->startSession(blocker, QStringLiteral("占位"), false, false,
                            [held](RunContext) { return holdUntil(held); });
        ASSERT_TRUE(isLive(blocker));
    }
    void TearDown() override
    {
        // A failed ASSERT can leave the test with a write still held. Opening both gates first
        // lets the writer's thread go on before the scenario is taken down.
        firstOpen = true;
        secondOpen = true;
        TurnScenario::TearDown();
    }
    void release()
    {
        gate.complete(true);
        ASSERT_TRUE(settle(blocker));
        // Extra time after the run has settled, so that a turn that wrongly starts has the chance
        // to show before a test checks that it did not.
        pumpFor(100);
    }
    // Builds a turn as if it had been sent. Its message id is what the tests follow, as it stays
    // the same from the queue into the conversation.
    QueuedTurn turn(const QUuid& conversation, const QString& text, std::optional<QUuid> connectionID)
    {
        QueuedTurn queued;
        queued.conversation = conversation;
        queued.message = Message::make(true, text);
        queued.message.extras().requestText = text;
        queued.title = text;
        queued.connectionID = connectionID;
        queued.model = QStringLiteral("test-model");
        return queued;
    }
    // The third argument is true here, so the turn goes into the queue even when nothing is
    // running. deliverInto() passes false, which lets a turn start at once if its conversation is
    // free.
    void enqueue(const QueuedTurn& queued) { ASSERT_TRUE(async::runBlocking(turns->deliver(queued, std::nullopt, true, false))); }
    // The turn is in its conversation with the local answer after it.
    bool answered(const QueuedTurn& queued) const
    {
        const QList<Message>& messages = chat(queued.conversation).messages;
        // The last message has to be the answer, so this is false again as soon as a later
        // question has joined the same conversation.
        return started(queued) && !messages.isEmpty() && messages.last().text == clockAnswer;
    }
    bool started(const QueuedTurn& queued) const
    {
        // Matched by id and not by text, since tests queue the same question more than once.
        for (const Message& message : chat(queued.conversation).messages)
            if (message.id == queued.message.id)
                return true;
        return false;
    }
};

// The blocker is a third conversation, so the end of its run must wake the queues of others, and
// of both, not just the first one found.
TEST_F(TurnQueue, TheHeadOfEveryIdleConversationStartsWhenARunEnds)
{
    const QUuid a = newConversation(QStringLiteral("甲"));
    const QUuid b = newConversation(QStringLiteral("乙"));
    hold();
    const QueuedTurn first = turn(a, clockQuestion, connection.id);
    const QueuedTurn second = turn(b, clockQuestion, connection.id);
    enqueue(first);
    enqueue(second);
    release();
    // Answered locally: each gets its reply without a run.
    ASSERT_TRUE(pumpUntil([&] { return answered(first) && answered(second); }));
    EXPECT_TRUE(started(first));
    EXPECT_TRUE(started(second));
    EXPECT_EQ(chat(a).messages.last().text, clockAnswer);
    EXPECT_TRUE(workspace->history().queuedTurns->isEmpty());
}

// A turn sent while its conversation's locally answered turn is being saved
// waits; when that save ends first, the start it makes finds the new turn not
// yet saved, so the new turn starts once its own save is through, while
// another conversation's run goes on.
TEST_F(TurnQueue, ATurnQueuedWhileItsConversationsStartIsSavedStartsAfterItsSave)
{
    const QUuid a = newConversation(QStringLiteral("甲"));
    hold();
    // Writes left over from the setup must be through before the count starts, or one of them
    // would be taken for the first turn's save.
    async::runBlocking(workspace->flushed());
    heldWrites = 0;
    // Both gates are closed before the hook goes in, so that no write can slip past in between.
    firstOpen = false;
    secondOpen = false;
    store = [](const QString& path, const QByteArray& bytes) {
        holdWrite();
        atomicfile::write(path, bytes);
    };
    const QueuedTurn first = turn(a, clockQuestion, connection.id);
    const QueuedTurn second = turn(a, clockQuestion, connection.id);
    std::optional<bool> firstDelivered;
    std::optional<bool> secondDelivered;
    // Launched and not waited for: with the writer held, a blocking call would never come back.
    async::launch(deliverInto(turns.get(), first, &firstDelivered));
    async::launch(deliverInto(turns.get(), second, &secondDelivered));
    EXPECT_FALSE(firstDelivered);
    // The first turn already occupies the conversation while it is being saved, so the second goes
    // to the queue. It is in the history in memory although its own write has not been made.
    EXPECT_TRUE(turns->isBusy(a));
    ASSERT_TRUE(workspace->history().queuedTurns && workspace->history().queuedTurns->size() == 1);
    EXPECT_EQ(workspace->history().queuedTurns->first().message.id, second.message.id);

    // The first save ends: the first turn is answered; the second is still being saved.
    firstOpen = true;
    // A count of 2 shows that the second save has reached the writer and is held there; without it
    // the checks below could run before that save had begun.
    ASSERT_TRUE(pumpUntil([&] { return answered(first) && firstDelivered == true && heldWrites >= 2; }));
    pumpFor(100);
    EXPECT_FALSE(started(second));
    EXPECT_FALSE(secondDelivered);

    secondOpen = true;
    EXPECT_TRUE(pumpUntil([&] { return started(second) && answered(second); }, 5000));
    EXPECT_EQ(secondDelivered, std::optional<bool>(true));
    // The blocker has run all along, so the second turn was started by the end of its own save and
    // not by the end of a run.
    EXPECT_TRUE(isLive(blocker));
    EXPECT_TRUE(workspace->history().queuedTurns->isEmpty());
    release();
    // The writes are finished before the hook is taken away, so the writer is not still inside it.
    async::runBlocking(workspace->flushed());
    store = {};
}

TEST_F(TurnQueue, APausedHeadHoldsBackTheTurnsBehindIt)
{
    const QUuid a = newConversation(QStringLiteral("甲"));
    const QueuedTurn paused = turn(a, clockQuestion, connection.id);
    enqueue(paused);  // nothing runs: it waits paused
    EXPECT_FALSE(turns->isAutomatic(paused.message.id));
    hold();
    const QueuedTurn behind = turn(a, clockQuestion, connection.id);
    enqueue(behind);
    EXPECT_TRUE(turns->isAutomatic(behind.message.id));
    release();
    // The turn behind is automatic and could run, but it does not overtake: order within a
    // conversation goes before readiness.
    EXPECT_FALSE(started(paused));
    EXPECT_FALSE(started(behind));
    EXPECT_EQ(workspace->history().queuedTurns->size(), 2);

    // Without the paused head, the automatic turn behind it is the head and starts.
    async::runBlocking(turns->removeQueued(paused.message.id));
    // Checked without pumping, because the blocking removal above is expected to cover the start
    // as well.
    EXPECT_TRUE(started(behind));
    EXPECT_TRUE(workspace->history().queuedTurns->isEmpty());
}

TEST_F(TurnQueue, ArchivingPausesTheQueueAndRestoringDoesNotResumeIt)
{
    const QUuid a = newConversation(QStringLiteral("甲"));
    hold();
    const QueuedTurn waiting = turn(a, clockQuestion, connection.id);
    enqueue(waiting);
    ASSERT_TRUE(turns->isAutomatic(waiting.message.id));
    ConversationActions::of(*workspace).setArchived(a, true);
    EXPECT_FALSE(turns->isAutomatic(waiting.message.id));
    ConversationActions::of(*workspace).setArchived(a, false);
    // The conversation is no longer archived when the blocker ends, so the only thing left to keep
    // the turn from starting is the pause that archiving set.
    release();
    EXPECT_FALSE(started(waiting));
    EXPECT_EQ(workspace->history().queuedTurns->size(), 1);
}

TEST_F(TurnQueue, AWaitingTurnStartsOnlyWithWhatItNeeds)
{
    struct Row {
        const char* name;
        QString text;
        // Called after hold() and just before the turn is built. It gets the fixture, so a row can
        // change the stored connection while the blocker runs.
        std::function<std::optional<QUuid>(TurnQueue&)> connection;
        bool archived;
        bool starts;
        bool notice;
    };
    const Row rows[] = {
        {"its connection was deleted", QStringLiteral("写一首诗"), [](TurnQueue&) { return QUuid::createUuid(); },
         false, false, true},
        {"its model was disabled", QStringLiteral("写一首诗"),
         [](TurnQueue& t) {
             // Changes a copy; the fixture's connection stays as it was, and saving that one at
             // the top of the loop undoes this for the next row.
             APIConnection changed = t.connection;
             changed.modelSettings = QMap<QString, ConnectionModelSettings>{};
             ConnectionModelSettings off;
             off.enabled = false;
             // The same model that turn() asks for, so the connection is still there but its model
             // is not to be used.
             changed.modelSettings->insert(QStringLiteral("test-model"), off);
             async::runBlocking(t.workspace->connections().save(changed, std::nullopt));
             return std::optional<QUuid>(t.connection.id);
         },
         false, false, true},
        {"a local answer needs no model", clockQuestion, [](TurnQueue&) { return QUuid::createUuid(); }, false, true,
         false},
        {"an archived conversation takes no turn", clockQuestion,
         [](TurnQueue& t) { return std::optional<QUuid>(t.connection.id); }, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        workspace->setNotice(std::nullopt);
        async::runBlocking(workspace->connections().save(connection, std::nullopt));
        // A gate completes once. With the one from the row before, the new blocker would end at
        // once instead of holding.
        gate = OneShotWait<bool>();
        const QUuid id = newConversation(QStringLiteral("对话"));
        hold();
        const QueuedTurn waiting = turn(id, row.text, row.connection(*this));
        enqueue(waiting);
        // Set directly in the history and not through the archive action, which pauses the queue
        // as the test above shows. The row is about what happens when the blocker ends and its
        // turn's conversation is archived.
        if (row.archived)
            workspace->modifyHistory([&](History& history) { history.conversation(id)->archived = true; });
        release();
        // The queue settles after the blocker's run has closed, later on a busy machine.
        if (row.starts) {
            ASSERT_TRUE(pumpUntil([&] { return answered(waiting) && !turns->isAutomatic(waiting.message.id); }));
        } else {
            // The result is not used: if the time runs out, the expectations below show which part
            // is wrong. The archived row must settle with no notice at all, which is why the
            // comparison is against the row's value.
            pumpUntil([&] {
                return !turns->isAutomatic(waiting.message.id) &&
                       (workspace->notice() == queuePausedNotice) == row.notice;
            }, 5000);
        }
        EXPECT_EQ(started(waiting), row.starts);
        EXPECT_EQ(workspace->notice() == queuePausedNotice, row.notice);
        // A turn that may not start is paused and kept, not dropped, so the user can still resume
        // or remove it.
        if (!row.starts) {
            bool stillQueued = false;
            for (const QueuedTurn& stored : *workspace->history().queuedTurns)
                stillQueued = stillQueued || stored.message.id == waiting.message.id;
            EXPECT_TRUE(stillQueued);
        }
        EXPECT_FALSE(turns->isAutomatic(waiting.message.id));
        // A refused turn would otherwise stay in the queue for the next row.
        workspace->modifyHistory([](History& history) { history.queuedTurns.reset(); });
    }
}

}  // namespace
