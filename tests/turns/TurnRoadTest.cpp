/*
 * Takes a message the whole way, from the draft through send() or submit() to a request at a fake
 * server and the reply in the chat. Tests queue the server's replies first, type and send, and
 * then pump the event loop until a run is live, a step appears or the texts are complete. A
 * delayed or stalled reply, a blocked thread pool or a held save keeps a run at a chosen point
 * while the test stops it, steers it or queues behind it. The server hands out its replies in the
 * order they were queued, so that order has to match the requests.
 */
#include "TurnScenario.h"

#include "agent/AgentTurnScope.h"
#include "base/Text.h"
#include "store/RunStatus.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <QThreadPool>

using namespace turntest;

namespace {

class TurnRoad : public TurnScenario {};

QString lastUserText(const RecordedRequest& request)
{
    const QJsonArray messages = request.json().value("messages").toArray();
    // Searches from the end, so after a steer it finds the newest question. The index is signed:
    // with no messages it starts at -1, the loop is skipped and the result is empty.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject message = messages.at(i).toObject();
        if (message.value("role").toString() == QStringLiteral("user"))
            return message.value("content").toString();
    }
    return QString();
}

// The result is shared by value, so the coroutine still has a place to write to if the test has
// already ended on a failed assertion.
QCoro::Task<> queueDraft(TurnLifecycle* turns, std::shared_ptr<std::optional<bool>> queued)
{
    *queued = co_await turns->submit(true);
}

TEST_F(TurnRoad, SendWhileIdleRunsTheTurnToItsReply)
{
    FakeResponse reply = answer({QStringLiteral("你好，"), QStringLiteral("有什么事？")});
    reply.delayMs = 200;  // the run is seen live before it answers
    server.enqueue(reply);
    const QUuid id = newConversation();
    type(QStringLiteral("你好"));
    turns->send();

    ASSERT_TRUE(pumpUntil([&] { return isLive(id); }));
    EXPECT_EQ(latestRun(id)->status, runstatus::running);
    EXPECT_TRUE(workspace->draft().isEmpty());
    ASSERT_TRUE(settle(id));

    EXPECT_EQ(latestRun(id)->status, runstatus::completed);
    EXPECT_TRUE(latestRun(id)->finishedAt);
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("你好"), QStringLiteral("你好，有什么事？")}));
    EXPECT_EQ(chat(id).title, QStringLiteral("你好"));
    // The file is written some time after the run ends, so it is read again on each pass until
    // both messages are there.
    EXPECT_TRUE(pumpUntil([&] {
        const History stored = storedHistory();
        const Conversation* saved = stored.conversation(id);
        return saved && saved->messages.size() == 2;
    }));
}

// A new conversation is named after the first line that is not empty, a
// pasted log of a megabyte too, and the whole text is what the model is sent.
TEST_F(TurnRoad, ANewConversationIsNamedAfterItsFirstLine)
{
    // The line has 67 characters with its newline, so the log case repeats it 15650 times, just
    // under a megabyte. The title is cut from one line without the newline, which is what
    // chopped(1) is for.
    const QString line = QStringLiteral("2027-01-01 12:00:03.114 INFO [worker-7] request 5123 done in 38 ms\n");
    const struct {
        const char* name;
        QString text;
        QString title;
    } cases[] = {
        {"lines after blank ones", QStringLiteral("\n\r\n第一行\n第二行"), QStringLiteral("第一行")},
        {"line separators", QStringLiteral("标题\u2028\u2028正文\r\n"), QStringLiteral("标题")},
        {"a log of a megabyte", line.repeated(1024 * 1024 / int(line.size())), text::shortened(line.chopped(1), 24)},
    };
    for (const auto& c : cases) {
        server.enqueue(answer({QStringLiteral("好的")}));
        const QUuid id = newConversation();
        type(c.text);
        turns->send();
        ASSERT_TRUE(settle(id)) << c.name;
        EXPECT_EQ(chat(id).title, c.title) << c.name;
        // The title takes only one line, but the request must carry the whole text, with only the
        // blank space at its ends gone.
        EXPECT_EQ(lastUserText(server.requests().last()), text::trimmed(c.text)) << c.name;
    }
}

// A long message is weighed off the main thread, to the same effect: a pasted
// JSON line with a question is answered as a chat, without tools, and the
// same line with a request to save it is a turn with tools.
TEST_F(TurnRoad, ALongMessageIsWeighedAsAShortOneIs)
{
    // One item has 66 characters, so 2000 of them with the two brackets make 132002, far longer
    // than a typed message.
    const QString item = QStringLiteral(R"({"id":5123,"name":"item","tags":["a","b"],"price":1.25,"ok":true},)");
    const QString json = QLatin1Char('[') + item.repeated(2'000) + QLatin1Char(']');
    const struct {
        const char* name;
        QString text;
        bool tools;
    } cases[] = {
        {"a question on a pasted line", json + QStringLiteral("\n这段 json 是什么意思？"), false},
        {"a request on a pasted line", json + QStringLiteral("\n把它保存成文件"), true},
    };
    for (const auto& c : cases) {
        // Makes sure the text is over the limit for the long path. If that limit is ever raised
        // past it, the test fails here instead of quietly testing the short path.
        ASSERT_GT(c.text.size(), AgentTurnScope::longRuleText) << c.name;
        server.enqueue(answer({QStringLiteral("好的")}));
        // The server keeps the requests of both cases, so the count before sending is the index of
        // this turn's first request.
        const qsizetype before = server.requests().size();
        const QUuid id = newConversation();
        type(c.text);
        turns->send();
        ASSERT_TRUE(settle(id)) << c.name;
        ASSERT_GT(server.requests().size(), before);
        EXPECT_EQ(server.requests().at(before).json().contains(QStringLiteral("tools")), c.tools) << c.name;
    }
}

// Every thread of the shared pool kept busy until release(), so a long
// message's weighing waits in the queue behind them.
class HeldPool {
public:
    HeldPool()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        // One task for each thread the pool may have. They hold the flags by shared pointer, so a
        // task that is slow to notice the release can outlive this object.
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([held = m_held, started = m_started] {
                ++*started;
                while (*held)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            });
        // Waits until all the tasks run. If one were still in the queue, a thread would be free
        // and could take the weighing that the tests want to keep waiting.
        while (*m_started < pool->maxThreadCount())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT leaves the test without its own release(). As a local, the object goes
    // before the fixture's TearDown, so the pool works again by then.
    ~HeldPool() { release(); }
    // Only lowers the flag and does not wait; each task ends at its next look, about two
    // milliseconds later. Calling it twice does no harm.
    void release() { *m_held = false; }

private:
    std::shared_ptr<std::atomic<bool>> m_held = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> m_started = std::make_shared<std::atomic<int>>(0);
};

// Gives the same text at each call, so tests call it again to get the expected message.
QString pastedJson()
{
    const QString item = QStringLiteral(R"({"id":5123,"name":"item","tags":["a","b"],"price":1.25,"ok":true},)");
    return QLatin1Char('[') + item.repeated(2'000) + QLatin1Char(']') + QStringLiteral("\n这段 json 是什么意思？");
}

// A stop, a steer and a second message while a long message is still being
// weighed: the run is live and nothing has gone to the model yet.
TEST_F(TurnRoad, AStopDuringALongMessagesWeighingEndsTheRunBeforeAnyRequest)
{
    HeldPool pool;
    const QUuid id = newConversation();
    type(pastedJson());
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return isLive(id); }));
    // The run is live although its weighing is stuck; this pause gives a request sent too early
    // the time to reach the server.
    pumpFor(200);
    ASSERT_TRUE(server.requests().isEmpty());
    // Stopped before the pool is released, so when the weighing finally gets a thread the run has
    // already been told to end.
    turns->stop();
    pool.release();
    ASSERT_TRUE(settle(id));
    // Time for a request that a late weighing might still send after the run has ended.
    pumpFor(200);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(latestRun(id)->status, runstatus::stopped);
    ASSERT_FALSE(chat(id).messages.isEmpty());
    EXPECT_EQ(chat(id).messages.first().text, text::trimmed(pastedJson()));
    // The stop may leave a message of its own after the question, so their number is left open;
    // only a second user message would be wrong.
    for (const Message& message : chat(id).messages.mid(1))
        EXPECT_FALSE(message.fromUser);
}

TEST_F(TurnRoad, ASteerDuringALongMessagesWeighingReachesTheModel)
{
    // The steer is delivered once its save is done, which may be after the
    // weighing ends and the first request leaves: that request then waits for
    // it, is cut off by it and asked again with both messages.
    bool delivered = false;
    FakeResponse first = answer({QStringLiteral("只看第一项")});
    // Holds the first reply back until the test has seen the steer arrive. Otherwise a quick reply
    // could end the run before the steer reached it.
    first.pieces.first().after = [&] { return delivered; };
    server.enqueue(first);
    // Needed only if the first request is cut off. Both replies have the same text, so the final
    // messages are the same whichever way it goes.
    server.enqueue(answer({QStringLiteral("只看第一项")}));
    HeldPool pool;
    const QUuid id = newConversation();
    type(pastedJson());
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return isLive(id); }));
    pumpFor(200);
    ASSERT_TRUE(server.requests().isEmpty());
    ASSERT_TRUE(workspace->sessions().shown().canSteer());
    // Sent while the pool is still held, so the steer arrives with the weighing unfinished.
    type(QStringLiteral("只说第一项"));
    turns->send();
    pool.release();
    ASSERT_TRUE(pumpUntil([&] {
        const ::Run* run = latestRun(id);
        return run && run->steps.contains(QStringLiteral("已收到补充要求"));
    }));
    delivered = true;
    ASSERT_TRUE(settle(id));

    // The request the reply answers carries both messages.
    ASSERT_GE(server.requests().size(), 1);
    // One request if the steer got in before the first one left, two if it cut that one off. Both
    // are right, so the checks below look only at the last request.
    ASSERT_LE(server.requests().size(), 2);
    const QJsonArray sent = server.requests().last().json().value("messages").toArray();
    QStringList users;
    for (const QJsonValue& message : sent)
        if (message.toObject().value("role").toString() == QStringLiteral("user"))
            users.append(message.toObject().value("content").toString());
    EXPECT_TRUE(users.contains(text::trimmed(pastedJson())));
    // The order matters as well: the steer must come last, so that the model reads it as the
    // newest wish.
    EXPECT_EQ(users.last(), QStringLiteral("只说第一项"));
    EXPECT_EQ(latestRun(id)->status, runstatus::completed);
    EXPECT_TRUE(latestRun(id)->steps.contains(QStringLiteral("已收到补充要求")));
    EXPECT_EQ(texts(id), (QStringList{text::trimmed(pastedJson()), QStringLiteral("只说第一项"),
                                      QStringLiteral("只看第一项")}));
    // A steer joins the run and must not be queued too. The optional may be unset or hold an empty
    // list; both mean that nothing waits.
    EXPECT_FALSE(workspace->history().queuedTurns.has_value() && !workspace->history().queuedTurns->isEmpty());
}

TEST_F(TurnRoad, AMessageQueuedDuringALongMessagesWeighingFollowsItsReply)
{
    server.enqueue(answer({QStringLiteral("这是一个商品列表")}));
    server.enqueue(answer({QStringLiteral("第二个答复")}));
    HeldPool pool;
    const QUuid id = newConversation();
    type(pastedJson());
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return isLive(id); }));
    pumpFor(200);
    ASSERT_TRUE(server.requests().isEmpty());
    type(QStringLiteral("第二个问题"));
    // submit(true) queues the message where send() would steer the live run. Blocking is fine
    // here, as saving the turn does not depend on the held pool.
    ASSERT_TRUE(async::runBlocking(turns->submit(true)));
    ASSERT_TRUE(workspace->history().queuedTurns);
    ASSERT_EQ(workspace->history().queuedTurns->size(), 1);
    pool.release();

    // Waits for all four texts and not just for the run to end, because between the first run and
    // the queued one nothing may be live for a moment.
    ASSERT_TRUE(pumpUntil([&] { return texts(id).size() == 4; }));
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(texts(id), (QStringList{text::trimmed(pastedJson()), QStringLiteral("这是一个商品列表"),
                                      QStringLiteral("第二个问题"), QStringLiteral("第二个答复")}));
    ASSERT_EQ(server.requests().size(), 2);
    // The first request was weighed as a plain chat, so the second message waiting in the queue
    // has not changed how the long one is judged.
    EXPECT_FALSE(server.requests().at(0).json().contains(QStringLiteral("tools")));
    EXPECT_EQ(lastUserText(server.requests().at(1)), QStringLiteral("第二个问题"));
    EXPECT_TRUE(workspace->history().queuedTurns->isEmpty());
}

TEST_F(TurnRoad, SendDuringASteerableRunSteersIt)
{
    // The stalled reply keeps the run open, so the only way on is for the steer to cut it off and
    // ask again, which takes the second reply.
    server.enqueue(stalled(QStringLiteral("先做")));
    server.enqueue(answer({QStringLiteral("按补充要求改好了")}));
    const QUuid id = newConversation();
    type(QStringLiteral("写一段介绍"));
    turns->send();
    // Waits for the request as well as for the run, so the steer falls in the middle of a reply
    // and not before it was asked for.
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1 && isLive(id); }));
    ASSERT_TRUE(workspace->sessions().shown().canSteer());

    type(QStringLiteral("再短一点"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return latestRun(id)->steps.contains(QStringLiteral("已收到补充要求")); }));
    EXPECT_FALSE(workspace->history().queuedTurns.has_value() && !workspace->history().queuedTurns->isEmpty());
    ASSERT_TRUE(settle(id));

    ASSERT_EQ(server.requests().size(), 2);
    // The steer goes out as a user message of its own at the end and is not merged into the first
    // question.
    EXPECT_EQ(lastUserText(server.requests().at(1)), QStringLiteral("再短一点"));
    EXPECT_EQ(latestRun(id)->status, runstatus::completed);
    EXPECT_EQ(texts(id).last(), QStringLiteral("按补充要求改好了"));
}

TEST_F(TurnRoad, AQueuedTurnStartsByItselfWhenTheRunEnds)
{
    server.enqueue(answer({QStringLiteral("第一"), QStringLiteral("段")}, 150));
    server.enqueue(answer({QStringLiteral("第二段")}));
    const QUuid id = newConversation();
    type(QStringLiteral("第一个问题"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return isLive(id); }));

    type(QStringLiteral("第二个问题"));
    ASSERT_TRUE(async::runBlocking(turns->submit(true)));
    ASSERT_TRUE(workspace->history().queuedTurns);
    ASSERT_EQ(workspace->history().queuedTurns->size(), 1);
    // The id is taken while the turn is in the queue, as it leaves the queue once it starts.
    const QUuid queued = workspace->history().queuedTurns->first().message.id;
    // It was queued behind a live run, so it is marked to start without the user. A failed run
    // takes this mark away, as AFailedRunPausesItsQueue shows.
    EXPECT_TRUE(turns->isAutomatic(queued));
    EXPECT_TRUE(workspace->draft().isEmpty());

    ASSERT_TRUE(pumpUntil([&] { return texts(id).size() == 4; }));
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("第一个问题"), QStringLiteral("第一段"),
                                      QStringLiteral("第二个问题"), QStringLiteral("第二段")}));
    EXPECT_TRUE(workspace->history().queuedTurns->isEmpty());
    EXPECT_EQ(latestRun(id)->status, runstatus::completed);
}

// The run may end while the queued turn is still being saved; the turn
// starts all the same once the save is through.
TEST_F(TurnRoad, ATurnQueuedAsTheRunEndsStillStarts)
{
    // Shared with the writer thread, which may still write after the test's end.
    auto held = std::make_shared<std::atomic<bool>>(false);
    // The hook goes in with the flag down, so the saves for the first message pass and only those
    // after the flag is raised are held.
    store = [held](const QString& path, const QByteArray& bytes) {
        while (*held)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        atomicfile::write(path, bytes);
    };
    server.enqueue(answer({QStringLiteral("第一"), QStringLiteral("段")}, 300));
    server.enqueue(answer({QStringLiteral("第二段")}));
    const QUuid id = newConversation();
    type(QStringLiteral("第一个问题"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return isLive(id); }));

    *held = true;
    type(QStringLiteral("第二个问题"));
    auto queued = std::make_shared<std::optional<bool>>();
    // Launched and not waited for, since the save cannot end while the writer is held and a
    // blocking call would hang the test.
    async::launch(queueDraft(turns.get(), queued));
    // This is the case in question: the run's end finds the second turn not yet saved, so it
    // cannot be what starts it.
    ASSERT_TRUE(pumpUntil([&] { return !isLive(id); })) << "the run ends while the save is held";
    EXPECT_FALSE(queued->has_value());
    *held = false;
    ASSERT_TRUE(pumpUntil([&] { return queued->has_value(); }));
    // The queueing must also report success, although the run it was queued behind is long over.
    EXPECT_TRUE(**queued);

    ASSERT_TRUE(pumpUntil([&] { return texts(id).size() == 4; }));
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("第一个问题"), QStringLiteral("第一段"),
                                      QStringLiteral("第二个问题"), QStringLiteral("第二段")}));
    EXPECT_TRUE(workspace->history().queuedTurns->isEmpty());
}

// After a failure the follow-up may build on an answer that never came, so the queue waits for the
// user instead of going on.
TEST_F(TurnRoad, AFailedRunPausesItsQueue)
{
    FakeResponse refusal = FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "bad request"}}}}, 400);
    refusal.delayMs = 300;  // the run is still live when the follow-up is queued
    server.enqueue(refusal);
    const QUuid id = newConversation();
    type(QStringLiteral("会失败的问题"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return isLive(id); }));
    type(QStringLiteral("排队的问题"));
    ASSERT_TRUE(async::runBlocking(turns->submit(true)));
    const QUuid queued = workspace->history().queuedTurns->first().message.id;

    ASSERT_TRUE(settle(id));
    EXPECT_EQ(latestRun(id)->status, runstatus::failed);
    EXPECT_FALSE(latestRun(id)->steps.isEmpty());
    pumpFor(100);
    // The turn is still there but no longer automatic, and the server has seen one request: it is
    // paused and neither lost nor tried.
    ASSERT_EQ(workspace->history().queuedTurns->size(), 1);
    EXPECT_FALSE(turns->isAutomatic(queued));
    EXPECT_EQ(server.requests().size(), 1);

    // Resuming the queue starts it.
    server.enqueue(answer({QStringLiteral("现在好了")}));
    // Acts on the selected conversation, which is still the one that failed. Its reply was queued
    // on the server first, as the turn starts right away.
    async::runBlocking(turns->resumeSelectedQueue());
    // Looks for the reply and not for a number of texts, so it does not matter what the failed run
    // has left in the chat.
    ASSERT_TRUE(pumpUntil([&] { return texts(id).contains(QStringLiteral("现在好了")); }));
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(latestRun(id)->status, runstatus::completed);
}

TEST_F(TurnRoad, TwoConversationsRunAtOnceEachWithItsOwnSessionAndQueue)
{
    FakeResponse slow = answer({QStringLiteral("甲的"), QStringLiteral("答复")}, 300);
    FakeResponse slower = answer({QStringLiteral("乙的"), QStringLiteral("答复")}, 300);
    server.enqueue(slow);
    server.enqueue(slower);
    // The third reply is for the follow-up: the first two go to the opening questions of A and B,
    // and A's queued turn asks only after its first run has ended.
    server.enqueue(answer({QStringLiteral("甲的第二个答复")}));

    const QUuid a = newConversation();
    type(QStringLiteral("甲的问题"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return isLive(a); }));
    // The server answers in the order the requests reach it: A's first.
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() >= 1; }));
    const QUuid b = newConversation();
    type(QStringLiteral("乙的问题"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return isLive(b); }));
    ASSERT_TRUE(isLive(a));
    // Each conversation must have a session of its own; sharing one would mix their streams and
    // let a stop in one end the other.
    EXPECT_NE(workspace->sessions().router().find(a), workspace->sessions().router().find(b));
    EXPECT_EQ(workspace->sessions().router().order(), (QList<QUuid>{a, b}));

    // A follow-up for A while B is shown waits in A's own queue.
    workspace->setSelected(a);
    type(QStringLiteral("甲的追问"));
    ASSERT_TRUE(async::runBlocking(turns->submit(true)));
    ASSERT_EQ(workspace->history().queuedTurns->size(), 1);
    EXPECT_EQ(workspace->history().queuedTurns->first().conversation, a);

    // Both runs and the follow-up have to finish within this wait, hence the longer limit.
    ASSERT_TRUE(pumpUntil([&] { return texts(a).size() == 4 && !isLive(b); }, 20000));
    ASSERT_TRUE(settle(a));
    EXPECT_EQ(texts(a), (QStringList{QStringLiteral("甲的问题"), QStringLiteral("甲的答复"), QStringLiteral("甲的追问"),
                                     QStringLiteral("甲的第二个答复")}));
    EXPECT_EQ(texts(b), (QStringList{QStringLiteral("乙的问题"), QStringLiteral("乙的答复")}));
    // Goes over all the runs in the history, so a failed or stopped one fails the test even if the
    // texts happen to be right.
    for (const ::Run& run : workspace->history().runs)
        EXPECT_EQ(run.status, runstatus::completed) << run.title.toStdString();
}

TEST_F(TurnRoad, StopKeepsWhatWasStreamed)
{
    server.enqueue(stalled(QStringLiteral("<think>想</think>已经写到这里")));
    const QUuid id = newConversation();
    type(QStringLiteral("写长文"));
    turns->send();
    // Waits until the visible text has streamed; a stop before that would leave nothing to keep.
    ASSERT_TRUE(pumpUntil([&] {
        return workspace->sessions().streamFrame().streamingText.contains(QStringLiteral("已经写到这里"));
    }));
    turns->stop();
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(latestRun(id)->status, runstatus::stopped);
    ASSERT_EQ(chat(id).messages.size(), 2);
    const Message& kept = chat(id).messages.last();
    // Only the visible part is kept as the message: the text between the think tags must not end
    // up in it.
    EXPECT_EQ(kept.text, QStringLiteral("已经写到这里"));
    // The partial reply is marked as interrupted and still names its model and run, so it can be
    // told from a finished answer and traced back to the run that was stopped.
    EXPECT_EQ(kept.interrupted, true);
    EXPECT_EQ(kept.model, QStringLiteral("test-model"));
    EXPECT_EQ(kept.runID, latestRun(id)->id);
}

}  // namespace
