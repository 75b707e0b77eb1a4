/*
 * Tests send, which submits a text to the selected conversation through the turn lifecycle and
 * comes back with a Turn holding the run and its reply. The driver tests script the server first,
 * then use drive to pump events until send returns or throws, and read the result from the
 * Outcome. They cover a timeout, a switch of conversation, a throwing callback, no selection and a
 * run that is already live. The first test needs no workspace and checks the record's own rules
 * and the timeout text.
 */
#include "SmokeFixture.h"

#include "smoke/SmokeFailure.h"
#include "smoke/SmokeTurn.h"

#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"

#include <gtest/gtest.h>

using namespace LiveStudioSmoke;
using smoketest::SmokeFixture;

namespace {

// Gives a Failure's message as it is and marks other standard exceptions with "other: ", so a test
// can tell which kind arrived. The error must not be null, as std::rethrow_exception requires;
// text streamed into an assertion is evaluated only when that assertion fails.
QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure.message;
    } catch (const std::exception& other) {
        return QStringLiteral("other: ") + QString::fromUtf8(other.what());
    }
}

ChatOperation operation(const QString& detail)
{
    ChatOperation op;
    op.detail = detail;
    return op;
}

}  // namespace

TEST(SmokeTurnRecord, OpsAreTheFirstWordsAndOkNeedsACompletedReply)
{
    Turn turn;
    EXPECT_TRUE(turn.ops().isEmpty()) << "no operations at all";
    // Five operations give three names: the two blank details yield nothing, leading space is
    // skipped, and a tab or newline separates words as a space does. Order and repeats are kept.
    turn.run.operations = QList<ChatOperation>{operation(QStringLiteral("query_weather  城市=深圳")),
                                               operation(QStringLiteral("   ")),
                                               operation(QStringLiteral("\n read_text_file\tcard.html")),
                                               operation(QString()), operation(QStringLiteral("query_weather"))};
    EXPECT_EQ(turn.ops(), (QStringList{"query_weather", "read_text_file", "query_weather"}));

    // Each failing row breaks just one of the two conditions, an empty reply or a status other
    // than completed.
    const struct {
        const char* status;
        const char* reply;
        bool ok;
    } rows[] = {{"已完成", "答", true}, {"已完成", "", false}, {"失败", "答", false}, {"已停止", "答", false}};
    for (const auto& row : rows) {
        turn.run.status = QString::fromUtf8(row.status);
        turn.reply = QString::fromUtf8(row.reply);
        EXPECT_EQ(turn.ok(), row.ok) << row.status << " / " << row.reply;
    }
    // Whole seconds are rounded down, so 1500 ms reads as 1 second.
    EXPECT_EQ(timeoutMessage(1500), QStringLiteral("模型回合超过 1 秒。"));
    EXPECT_EQ(timeoutMessage(0), QStringLiteral("模型回合超过 0 秒。"));
    EXPECT_EQ(timeoutMessage(720000), QStringLiteral("模型回合超过 720 秒。"));
}

using SmokeTurnDriver = SmokeFixture;

// A stream that stalls after its first piece runs into the limit: the
// failure names the whole seconds of the limit, and the run is stopped and
// has wound down within the 2 seconds the driver gives it.
TEST_F(SmokeTurnDriver, AStalledStreamTimesOutAndIsStopped)
{
    server.route("/v1/chat/completions",
                 FakeResponse::eventStream(FakeResponse::sseEvents({smoketest::chunk({{"content", "思考"}})}, false),
                                           FakeResponse::Ending::Stall));
    const QUuid chat = newChat();
    ManualClock clock;
    // drive moves this clock in 10 ms steps as real time passes, so the difference measured
    // afterwards is how long send took on it.
    const qint64 started = clock.monotonicMs();
    qint64 thrownAt = -1;
    auto outcome = drive(send(QStringLiteral("你好"), *turns, 1500), &clock, 10);
    thrownAt = clock.monotonicMs() - started;

    ASSERT_TRUE(outcome.done);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(failureText(outcome.error), QStringLiteral("模型回合超过 1 秒。"));
    EXPECT_FALSE(workspace->sessions().shown().isActive()) << "the run wound down";
    EXPECT_GE(thrownAt, 1500);
    // The upper bound is 3560 ms: the limit, the 2 seconds for winding down, and 60 ms more.
    EXPECT_LT(thrownAt, 1500 + 60 + 2000);
    // The leading colons are needed: inside a test body a plain Run finds the member function
    // testing::Test::Run first.
    const ::Run* run = nullptr;
    for (const ::Run& candidate : workspace->history().runs)
        if (candidate.conversation == chat)
            run = &candidate;
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, runstatus::stopped);
}

// A plain answer comes back as the run from the history with its reply; a
// conversation selected elsewhere meanwhile is put back.
TEST_F(SmokeTurnDriver, AnsweredTurnReturnsTheRunAndItsReplyAndKeepsItsConversation)
{
    FakeResponse slow = smoketest::answer(QStringLiteral("422 是语义错误。"));
    // The delay keeps the run active long enough for the check below to see it and change the
    // selection.
    slow.delayMs = 400;
    server.route("/v1/chat/completions", slow);
    ConversationActions::of(*workspace).newChat();
    const QUuid other = *workspace->selected();
    const QUuid chat = newChat();
    bool movedAway = false;
    auto outcome = drive(send(QStringLiteral("HTTP 422 和 400 的核心区别是什么？"), *turns, 120000), nullptr, 0, [&] {
        // The switch waits until the run is active, so the message has already gone to the first
        // conversation. It happens once; repeating it on later passes would undo the driver's
        // return to that conversation.
        if (!movedAway && workspace->sessions().shown().isActive()) {
            movedAway = true;
            ConversationActions::of(*workspace).select(other);
        }
    });
    ASSERT_TRUE(outcome.done);
    ASSERT_FALSE(outcome.error) << failureText(outcome.error).toStdString();
    const Turn& turn = *outcome.value;
    // Without this the check on the selection could pass with no switch having happened.
    EXPECT_TRUE(movedAway);
    EXPECT_EQ(workspace->selected(), chat);
    EXPECT_EQ(turn.run.conversation, chat);
    EXPECT_EQ(turn.run.status, runstatus::completed);
    EXPECT_EQ(turn.reply, QStringLiteral("422 是语义错误。"));
    EXPECT_TRUE(turn.ok());
    EXPECT_TRUE(turn.ops().isEmpty());
    EXPECT_GE(turn.ms, 0);
}

// A callback that throws at its first call stops the run, and its own error
// reaches the caller once the run has wound down.
TEST_F(SmokeTurnDriver, ACallbackErrorStopsTheRun)
{
    // The reply stalls with its JSON still open, so the run cannot finish by itself and must be
    // stopped because of the callback's error. The backslashes in the second piece escape the
    // quotes inside the content string.
    server.route("/v1/chat/completions",
                 smoketest::toolCall(QStringLiteral("write_text_file"),
                                     {QStringLiteral(R"({"path":"page.html","content":"<!doctype html><html><body>)"),
                                      QStringLiteral("<svg width=\\\"10\\\"></svg>")},
                                     0, 50, FakeResponse::Ending::Stall));
    const QUuid chat = newChat();
    int calls = 0;
    QUuid seen;
    // The captures are references to locals of the test, which stay valid because drive waits for
    // send to end. The yield makes the error appear after a suspension, not within the first call.
    auto callback = [&](qint64, OperationCodePreview, QUuid conversation) -> QCoro::Task<> {
        ++calls;
        seen = conversation;
        co_await async::yield();
        throw std::runtime_error("capture broke");
    };
    auto outcome = drive(send(QStringLiteral("写个页面"), *turns, 120000, callback));
    ASSERT_TRUE(outcome.done);
    // The prefix shows that the original runtime_error came through and was not turned into a
    // Failure.
    EXPECT_EQ(failureText(outcome.error), QStringLiteral("other: capture broke"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, chat);
    EXPECT_FALSE(workspace->sessions().shown().isActive());
}

// The missing selection is found before anything goes out, so the server must have seen no
// request.
TEST_F(SmokeTurnDriver, NothingSelectedSendsNothing)
{
    workspace->setSelected(std::nullopt);
    auto outcome = drive(send(QStringLiteral("你好"), *turns, 1000));
    EXPECT_EQ(failureText(outcome.error), QStringLiteral("发送前未选中实测对话。"));
    EXPECT_TRUE(server.requests().isEmpty());
}

// Sending into a conversation whose run is still live starts no second run:
// the driver follows the live one to its end and returns it.
TEST_F(SmokeTurnDriver, ALiveRunIsFollowedToItsEnd)
{
    FakeResponse slow = smoketest::answer(QStringLiteral("好的。"));
    // Keeps the first run live until the second send has begun; if it had already ended, send
    // would start a run of its own.
    slow.delayMs = 600;
    server.route("/v1/chat/completions", slow);
    newChat();
    workspace->setDraft(QStringLiteral("第一"));
    // submit returns while its run is still going, which the next assertion confirms before the
    // run's id is noted.
    auto started = drive(turns->submit());
    ASSERT_TRUE(started.done && workspace->sessions().shown().isActive());
    const std::optional<QUuid> live = workspace->sessions().shown().currentRun();
    ASSERT_TRUE(live);
    auto outcome = drive(send(QStringLiteral("第二"), *turns, 120000));
    ASSERT_FALSE(outcome.error) << failureText(outcome.error).toStdString();
    // The same id shows that send joined the live run, and the count below shows that no second
    // run was recorded for the conversation.
    EXPECT_EQ(outcome.value->run.id, *live);
    int runs = 0;
    for (const ::Run& run : workspace->history().runs)
        runs += run.conversation == outcome.value->run.conversation ? 1 : 0;
    EXPECT_EQ(runs, 1);
}
