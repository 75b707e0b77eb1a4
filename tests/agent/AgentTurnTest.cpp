/*
 * Drives single turns through the agent loop and checks its limits and interruptions: how many
 * requests may offer tools, how many calls one reply may hold, and what pausing, stopping or
 * steering does to a reply under way. Replies are scripted on the fake server, and a turn is
 * interrupted from its requestReceived signal or while the test pumps a started turn. Steered
 * replies end in a stall, so that the steering message and not the end of the stream moves the
 * turn on. The results are read from the recorded requests, the session and the stored
 * conversation.
 */
#include "AgentScenario.h"

#include "agent/AgentRound.h"
#include "agent/AgentTexts.h"
#include "agent/calls/AgentToolCallPhase.h"

#include <QFile>

using namespace agenttest;

namespace {

// A call of a tool that is never offered. One such call alone ends the turn;
// among several calls each is answered as refused.
QPair<QString, QJsonObject> unofferedCall()
{
    return {QStringLiteral("no_such_tool"), QJsonObject()};
}

// Searches the whole list, so it holds wherever the limit message stands; tests that care about
// its position look at the last message themselves.
bool hasLimitMessage(const QJsonArray& list)
{
    for (const QJsonValue& value : list)
        if (value.toObject().value("role").toString() == u"system" && value.toObject().value("content").toString() == agenttext::roundLimit)
            return true;
    return false;
}

}  // namespace

using AgentTurnTest = AgentScenario;

TEST_F(AgentTurnTest, PlainQuestionEndsInOneStoredReply)
{
    say(QStringLiteral("帮我解释一下这个项目的构建流程"));
    // Sent in two pieces, which have to come out as one stored text.
    server.enqueue(answer({QStringLiteral("构建分"), QStringLiteral("三步。")}));

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();

    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(workspace->sessions().of(context).modelRounds(), 1);
    const Message& reply = chat().messages.last();
    EXPECT_FALSE(reply.fromUser);
    EXPECT_EQ(reply.text, QStringLiteral("构建分三步。"));
    EXPECT_EQ(reply.model, QStringLiteral("test-model"));
    // The request goes to the local server, and reasoning is kept for DeepSeek connections only.
    EXPECT_FALSE(reply.deepSeekReasoning());

    // The reply reached the history file as well.
    async::runBlocking(workspace->persist());
    QFile file(workspace->historyFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("构建分三步。")));
    // The session must not go on naming a responding model once the turn has ended.
    EXPECT_FALSE(workspace->sessions().of(context).session().modelRequest.respondingModel);
}

// Requests 1 to 20 offer tools and are answered with a call each. Request 21 offers none and ends
// with the limit message, so the model has to answer in text.
TEST_F(AgentTurnTest, RoundLimitWithholdsToolsAfterTwentyRequests)
{
    ProbeTools& probes = addProbeTools();
    say(QStringLiteral("检查一下这些网页"));
    for (int i = 0; i < 20; ++i)
        server.enqueue(calls({probeCall()}));
    server.enqueue(calls({probeCall()}, QStringLiteral("总结")));  // calls of a request without tools are not run

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(server.requests().size(), 21);
    // Index 19 is the twentieth request: still with tools and not yet told of the limit.
    EXPECT_FALSE(toolNames(server.requests().at(19)).isEmpty());
    EXPECT_FALSE(hasLimitMessage(messages(server.requests().at(19))));
    EXPECT_TRUE(toolNames(server.requests().at(20)).isEmpty());
    const QJsonArray last = messages(server.requests().at(20));
    EXPECT_EQ(last.last().toObject().value("content").toString(), agenttext::roundLimit);
    EXPECT_EQ(chat().messages.last().text, QStringLiteral("总结"));
    // Twenty-one calls were scripted, but the last came in reply to a request without tools and
    // was not performed.
    EXPECT_EQ(probes.calls, 20);
}

// Using list_directory lifts the limit from 20 to 36. That call fills request 1 and the probes
// requests 2 to 36, so request 37 is the first without tools.
TEST_F(AgentTurnTest, EngineeringToolRaisesTheLimitToThirtySix)
{
    say(QStringLiteral("看看这个目录里的文件"));
    const QString folder = home.path() + QStringLiteral("/project");
    home.writeFile(QStringLiteral("project/a.md"), "# a\n");
    addProbeTools();
    server.enqueue(calls({{QStringLiteral("list_directory"), QJsonObject{{"path", folder}}}}));
    // Starts at 1 because the directory listing above already took one of the 36 rounds.
    for (int i = 1; i < 36; ++i)
        server.enqueue(calls({probeCall()}));
    server.enqueue(answer({QStringLiteral("完成")}));

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(server.requests().size(), 37);
    // Under the limit of 20 this request, the twenty-first, would have been sent without tools.
    EXPECT_FALSE(toolNames(server.requests().at(20)).isEmpty());
    EXPECT_FALSE(toolNames(server.requests().at(35)).isEmpty());
    EXPECT_TRUE(toolNames(server.requests().at(36)).isEmpty());
    EXPECT_TRUE(hasLimitMessage(messages(server.requests().at(36))));
}

// The 6000-character output is sent as it is at first and folded once enough rounds have passed.
// Folding changes only what is sent; the turn keeps the full text.
TEST_F(AgentTurnTest, LongToolOutputIsFoldedInWhatIsSentFromRoundFive)
{
    say(QStringLiteral("读一下这个日志文件"));
    const QString path = home.writeFile(QStringLiteral("logs/big.log"), QByteArray(6000, 'x'));
    addProbeTools();
    server.enqueue(calls({{QStringLiteral("read_text_file"), QJsonObject{{"path", path}}}}));
    // One read, five probes and the final answer make the seven requests checked below.
    for (int i = 0; i < 5; ++i)
        server.enqueue(calls({probeCall()}));
    server.enqueue(answer({QStringLiteral("读完了")}));

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(server.requests().size(), 7);
    // Position 3 is the output of the read, after the system message, the question and the
    // assistant's call. Each tool round adds two messages, so the request at index 3 holds 2 + 3 *
    // 2 = 8 and the one at index 5 holds 2 + 5 * 2 = 12.
    auto toolOutput = [&](int request) {
        return messages(server.requests().at(request)).at(3).toObject().value("content").toString();
    };
    EXPECT_FALSE(toolOutput(3).contains(QStringLiteral("[早期长输出已折叠")));  // round 4
    EXPECT_TRUE(toolOutput(5).contains(QStringLiteral("[早期长输出已折叠")));   // round 6, 12 messages
    // Every request folds again from the full list the turn keeps.
    EXPECT_TRUE(toolOutput(6).contains(QStringLiteral("[早期长输出已折叠")));
    // One marker only: text that has been folded is not folded a second time.
    EXPECT_EQ(toolOutput(6).count(QStringLiteral("[早期长输出已折叠")), 1);
}

struct CallCountCase {
    const char* name;
    int calls;
    // True when the number of calls alone makes the turn fail.
    bool endsTurn;
    friend void PrintTo(const CallCountCase& row, std::ostream* out) { *out << row.name; }
};

class ManyCallsTest : public AgentScenario, public ::testing::WithParamInterface<CallCountCase> {};

// At twelve calls each one is answered, here with a refusal, and the turn goes on. At thirteen it
// ends with an error before a second request is sent.
TEST_P(ManyCallsTest, MoreThanTwelveCallsEndTheTurn)
{
    say(QStringLiteral("批量处理"));
    QList<QPair<QString, QJsonObject>> list;
    for (int i = 0; i < GetParam().calls; ++i)
        list.append(unofferedCall());
    server.enqueue(calls(list));
    // Used only by the row that goes on; the other leaves it in the queue.
    server.enqueue(answer({QStringLiteral("好了")}));

    const auto error = run(request());
    if (GetParam().endsTurn) {
        EXPECT_EQ(errorText(error), agenttext::tooManyCalls);
        EXPECT_EQ(server.requests().size(), 1);
    } else {
        ASSERT_FALSE(error) << errorText(error).toStdString();
        ASSERT_EQ(server.requests().size(), 2);
        int toolMessages = 0;
        // The comparison adds 1 for each tool message. Every call needs an answer of its own, so
        // the sum must equal the number of calls.
        for (const QJsonValue& value : messages(server.requests().at(1)))
            toolMessages += value.toObject().value("role").toString() == u"tool";
        EXPECT_EQ(toolMessages, GetParam().calls);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, ManyCallsTest,
                         ::testing::Values(CallCountCase{"twelve_run", 12, false}, CallCountCase{"thirteen_end", 13, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The turn is paused as its request reaches the server, before the reply is read. The text may
// arrive meanwhile, but the reply is stored only after resume().
TEST_F(AgentTurnTest, PauseHoldsTheReplyUntilResume)
{
    say(QStringLiteral("写一段说明"));
    server.enqueue(answer({QStringLiteral("第一段"), QStringLiteral("第二段")}));
    bool paused = false;
    QObject::connect(&server, &FakeModelServer::requestReceived, [&] {
        // Records whether the pause took effect, so that the test does not go on with a turn that
        // was never paused.
        paused = workspace->sessions().of(context).pause() == WorkspaceSessions::PauseOutcome::paused;
    });

    // Started rather than run, because the test has to act while the turn is still open.
    auto running = start(request());
    ASSERT_TRUE(pumpUntil([&] { return paused; }));
    // Expected to run out of time: the wait gives a reply that ignored the pause the chance to
    // show itself.
    pumpUntil([&] { return running->done; }, 500);
    EXPECT_FALSE(running->done);
    EXPECT_FALSE(chat().messages.last().text.toString().contains(QStringLiteral("第二段")));

    workspace->sessions().of(context).resume();
    ASSERT_TRUE(pumpUntil([&] { return running->done; }));
    ASSERT_FALSE(running->error) << errorText(running->error).toStdString();
    EXPECT_EQ(chat().messages.last().text, QStringLiteral("第一段第二段"));
}

// Cancelling leaves the partial text in the session's streaming text. The loop itself does not add
// it to the conversation, and the turn ends with Cancelled.
TEST_F(AgentTurnTest, StopMidStreamKeepsTheStreamedText)
{
    say(QStringLiteral("讲个长故事"));
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", "从前有座山"}})}, false),
                                             FakeResponse::Ending::Stall));
    auto running = start(request());
    // Waits until text has arrived, so that the stop falls in the middle of the stream and not
    // before it.
    ASSERT_TRUE(pumpUntil([&] { return !workspace->sessions().of(context).streamingText().isEmpty(); }));
    stop.cancel();
    ASSERT_TRUE(pumpUntil([&] { return running->done; }));

    bool cancelled = false;
    try {
        std::rethrow_exception(running->error);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (...) {
    }
    EXPECT_TRUE(cancelled) << errorText(running->error).toStdString();
    EXPECT_EQ(workspace->sessions().of(context).streamingText(), QStringLiteral("从前有座山"));
    EXPECT_FALSE(chat().messages.last().text.toString().contains(QStringLiteral("从前有座山")));
    EXPECT_FALSE(workspace->sessions().of(context).session().modelRequest.respondingModel);
}

// The steering message comes in during the fourth request. Its unfinished reply is dropped, the
// message is added to the list, and the next request counts as round 1 again.
TEST_F(AgentTurnTest, SteeringTakenAtTheNextRoundRestartsTheCount)
{
    addProbeTools();
    say(QStringLiteral("检查一下这些网页"));
    for (int i = 0; i < 3; ++i)
        server.enqueue(calls({probeCall()}));
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", "DROPPED-REPLY"}})}, false),
                                             FakeResponse::Ending::Stall));
    server.enqueue(answer({QStringLiteral("按新要求完成")}));
    QList<int> roundsSeen;
    QObject::connect(&server, &FakeModelServer::requestReceived, [&](int index) {
        // Read before the steering message is delivered, so the fourth entry is still 4 and only
        // the fifth shows the restart.
        roundsSeen.append(workspace->sessions().of(context).modelRounds());
        if (index == 3)
            workspace->sessions().deliverSteer(conversation, Message::make(true, QStringLiteral("改成只看第一个")));
    });

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(server.requests().size(), 5);
    EXPECT_EQ(roundsSeen, (QList<int>{1, 2, 3, 4, 1}));
    const QJsonArray sent = messages(server.requests().at(4));
    // The steering text comes last and as a user message, so the model answers it and not the
    // older question.
    EXPECT_EQ(sent.last().toObject().value("role"), "user");
    EXPECT_EQ(sent.last().toObject().value("content"), QStringLiteral("改成只看第一个"));
    // Nothing of the dropped reply entered the list.
    EXPECT_FALSE(QJsonDocument(sent).toJson().contains("DROPPED-REPLY"));
    EXPECT_EQ(chat().messages.last().text, QStringLiteral("按新要求完成"));
}

// Both messages arrive during the first request and go out together in the second, in the order of
// delivery. Taking them one at a time would need a third request.
TEST_F(AgentTurnTest, TwoSteeringMessagesAreTakenInOnePass)
{
    say(QStringLiteral("帮我看看这个项目的构建脚本"));
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", "DROPPED-REPLY"}})}, false),
                                             FakeResponse::Ending::Stall));
    server.enqueue(answer({QStringLiteral("都改好了")}));
    QList<int> roundsSeen;
    QObject::connect(&server, &FakeModelServer::requestReceived, [&](int index) {
        roundsSeen.append(workspace->sessions().of(context).modelRounds());
        if (index == 0) {
            workspace->sessions().deliverSteer(conversation, Message::make(true, QStringLiteral("先看测试脚本")));
            workspace->sessions().deliverSteer(conversation, Message::make(true, QStringLiteral("再看部署脚本")));
        }
    });

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(roundsSeen, (QList<int>{1, 1}));
    const QJsonArray sent = messages(server.requests().at(1));
    // Also makes sure that the two positions counted from the end exist.
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.at(sent.size() - 2).toObject().value("content").toString(), QStringLiteral("先看测试脚本"));
    EXPECT_EQ(sent.at(sent.size() - 1).toObject().value("content").toString(), QStringLiteral("再看部署脚本"));
    EXPECT_FALSE(QJsonDocument(sent).toJson().contains("DROPPED-REPLY"));
    // Equal numbers mean that no delivered steering message is left waiting.
    EXPECT_EQ(workspace->sessions().of(context).session().steering.accepted,
              workspace->sessions().of(context).session().steering.revision);
    EXPECT_EQ(chat().messages.last().text, QStringLiteral("都改好了"));
}

namespace {

// A tool phase whose delivery check starts one studio repair cycle.
class RepairingPhase : public AgentToolCallPhase {
public:
    // Counts delivery checks; the first one alone asks for a repair.
    int checks = 0;

    QCoro::Task<DeliveryDecision> checkDelivery(AgentRound& round, QString answer, QJsonObject reply) override
    {
        // The draft is sent back on the first check. Later checks go to the real phase, so the
        // repaired answer is delivered in the usual way.
        if (checks++ == 0) {
            round.state.harmony.enterRepair();
            // Added to the turn's own list, so the next request carries the repair instruction.
            round.state.modelMessages.append(QJsonObject{{"role", "system"}, {"content", "按把关意见返修。"}});
            // Tells the loop to send another request instead of delivering the draft.
            co_return DeliveryDecision{DeliveryDecision::Kind::nextRound, {}};
        }
        co_return co_await AgentToolCallPhase::checkDelivery(round, answer, reply);
    }
};

}  // namespace

// Request 1 brings the draft, requests 2 to 7 are the six of the repair cycle with tools, and
// request 8 comes without tools and with the limit message. The six are counted from the start of
// the repair.
TEST_F(AgentTurnTest, ARepairCycleOffersToolsForSixRequests)
{
    auto phase = std::make_unique<RepairingPhase>();
    // Installed before the turn starts, so that the delivery check of the first draft already goes
    // through it.
    runtime->runner().setPhase(std::move(phase));
    QStringList activities;  // the activity line as each request goes out
    QObject::connect(&server, &FakeModelServer::requestReceived,
                     [&] { activities.append(workspace->sessions().of(context).activity()); });
    say(QStringLiteral("帮我修改这个项目的构建脚本"));
    server.enqueue(answer({QStringLiteral("初稿")}));
    for (int i = 0; i < 6; ++i)
        server.enqueue(calls({unofferedCall(), unofferedCall()}));
    server.enqueue(answer({QStringLiteral("修好了")}));

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(server.requests().size(), 8);
    for (int i = 1; i <= 6; ++i)
        EXPECT_FALSE(toolNames(server.requests().at(i)).isEmpty()) << i;
    EXPECT_TRUE(toolNames(server.requests().at(7)).isEmpty());
    EXPECT_EQ(messages(server.requests().at(7)).last().toObject().value("content").toString(), agenttext::roundLimit);
    // One entry per request, asserted first because index 7 is read below.
    ASSERT_EQ(activities.size(), 8);
    EXPECT_EQ(activities.at(0), QStringLiteral("等待回复"));
    EXPECT_EQ(activities.at(1), QStringLiteral("正在由 test-model 根据把关意见自动返修…"));
    EXPECT_EQ(activities.at(7), QStringLiteral("正在由 test-model 根据把关意见自动返修…"));
    EXPECT_EQ(chat().messages.last().text, QStringLiteral("修好了"));
}

// A bare greeting is sent without the earlier conversation. The steering message refers back to
// that conversation, so the second request has to bring it in, ahead of the greeting.
TEST_F(AgentTurnTest, SteeringAFocusedReplyBringsTheEarlierMessagesIn)
{
    say(QStringLiteral("帮我看看这个项目的构建脚本"));
    // Adds an assistant message directly, since say() writes user messages only.
    workspace->modifyHistory([&](History& history) {
        history.conversation(conversation)->messages.append(Message::make(false, QStringLiteral("脚本分三步。")));
    });
    say(QStringLiteral("你好"));
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", "DROPPED-REPLY"}})}, false),
                                             FakeResponse::Ending::Stall));
    server.enqueue(answer({QStringLiteral("好的")}));
    QObject::connect(&server, &FakeModelServer::requestReceived, [&](int index) {
        if (index == 0)
            workspace->sessions().deliverSteer(conversation, Message::make(true, QStringLiteral("再看看测试脚本")));
    });

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(server.requests().size(), 2);
    // The greeting went alone; after steering the earlier messages come before it.
    ASSERT_EQ(messages(server.requests().at(0)).size(), 2);
    QStringList contents;
    for (const QJsonValue& value : messages(server.requests().at(1)))
        contents.append(value.toObject().value("content").toString());
    // Looks for whole messages, not parts of them; a missing one gives -1.
    const qsizetype first = contents.indexOf(QStringLiteral("帮我看看这个项目的构建脚本"));
    const qsizetype reply = contents.indexOf(QStringLiteral("脚本分三步。"));
    const qsizetype greeting = contents.indexOf(QStringLiteral("你好"));
    const qsizetype steer = contents.indexOf(QStringLiteral("再看看测试脚本"));
    // At least 1, because the system message holds position 0. From here each position must be
    // larger than the one before, so a missing text, at -1, fails as well.
    ASSERT_GE(first, 1);
    EXPECT_LT(first, reply);
    EXPECT_LT(reply, greeting);
    EXPECT_LT(greeting, steer);
    EXPECT_EQ(steer, contents.size() - 1);
}

// A steering message that starts a new topic drops the note on the earlier
// part of a long conversation; one that revises the request keeps only what
// was delivered; any other keeps the note as it was.
struct SteeringNoteRow {
    const char* name;
    const char* steer;
    // Whether the request after steering still carries the note.
    bool noteAfter;
    // Whether that note still quotes the user's earlier goal.
    bool requestsAfter;
    friend void PrintTo(const SteeringNoteRow& row, std::ostream* out) { *out << row.name; }
};

class SteeringNoteTest : public AgentScenario, public ::testing::WithParamInterface<SteeringNoteRow> {};

// The goal, the delivered reply, eleven exchanges and the last question make 1 + 1 + 22 + 1 = 25
// messages, enough for the goal to be summed up in the note. The first request is then steered,
// and the notes of both requests are compared.
TEST_P(SteeringNoteTest, TheEarlierContextNoteFollowsTheSteeringText)
{
    const QString goal = QStringLiteral("我需要一个部署脚本，必须用 bash 写");
    say(goal);
    const QUuid delivered = QUuid::createUuid();
    workspace->modifyHistory([&](History& history) {
        Message reply = Message::make(false, QStringLiteral("写好了。"));
        // The id is chosen beforehand so that the output file below can name this message as the
        // one that delivered it.
        reply.id = delivered;
        history.conversation(conversation)->messages.append(reply);
        OutputFile file;
        file.id = QUuid::createUuid();
        file.conversation = conversation;
        file.messageID = delivered;
        file.url = StoredUrl::fromLocalPath(home.path() + QStringLiteral("/deploy.sh"));
        history.files.append(file);
    });
    for (int i = 0; i < 11; ++i) {
        say(QStringLiteral("第 %1 个问题").arg(i));
        workspace->modifyHistory([&](History& history) {
            history.conversation(conversation)->messages.append(Message::make(false, QStringLiteral("第 %1 个回答").arg(i)));
        });
    }
    say(QStringLiteral("把脚本的日志部分整理一下"));
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", "DROPPED-REPLY"}})}, false),
                                             FakeResponse::Ending::Stall));
    server.enqueue(answer({QStringLiteral("好的")}));
    QObject::connect(&server, &FakeModelServer::requestReceived, [&](int index) {
        if (index == 0)
            workspace->sessions().deliverSteer(conversation, Message::make(true, QString::fromUtf8(GetParam().steer)));
    });

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(server.requests().size(), 2);
    // Finds the note by its heading; an empty string means that the request has none.
    const auto note = [&](int index) -> QString {
        for (const QJsonValue& value : messages(server.requests().at(index))) {
            const QString content = value.toObject().value("content").toString();
            if (content.startsWith(QStringLiteral("【本对话早期记录】")))
                return content;
        }
        return QString();
    };
    // Checked first: if the note never held the goal, the rows that expect it gone would pass
    // without showing anything.
    ASSERT_TRUE(note(0).contains(goal)) << note(0).toStdString();
    const QString after = note(1);
    EXPECT_EQ(!after.isEmpty(), GetParam().noteAfter) << after.toStdString();
    EXPECT_EQ(after.contains(goal), GetParam().requestsAfter) << after.toStdString();
    // Whenever the note stays it still lists the delivered file, even in the row where the goal is
    // dropped.
    if (GetParam().noteAfter)
        EXPECT_TRUE(after.contains(QStringLiteral("deploy.sh")));
}

// The first row loses the whole note, the second keeps deploy.sh but not the goal, and the third
// keeps both.
INSTANTIATE_TEST_SUITE_P(Steering, SteeringNoteTest,
                         ::testing::Values(SteeringNoteRow{"new_topic", "算了，换个话题，聊聊天气", false, false},
                                           SteeringNoteRow{"revision", "我说错了，改成只看第一个", true, false},
                                           SteeringNoteRow{"plain", "再看看测试脚本", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });
