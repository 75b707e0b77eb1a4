/*
 * Runs a check-up of a model server, a logic probe followed by a tool probe, against a fake relay
 * and checks verdicts, errors, the time limit and cancelling. A test queues the relay's replies in
 * the order the probes will ask for them, then launches the run, whose ending is written into an
 * outcome shared with the test. Nothing moves until the test pumps events, so it pumps until the
 * outcome is marked done and only then reads it. One test needs no relay and calls the check of a
 * tool call directly.
 */
#include "FakeRelay.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "integrity/ExecutionIntegrityBenchmark.h"
#include "provider/ModelAPI.h"
#include "support/EventPump.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using namespace ExecutionIntegrityBenchmark;
using fakerelay::Reply;
using Status = ExecutionIntegrityReceipt::Status;

// How a run ended: with a report, by cancellation or with an error text. The other fields are
// settled only once done is true.
struct Outcome {
    std::optional<Report> report;
    QString error;
    bool cancelled = false;
    bool done = false;
};

// Turns the result or the exception of the run into fields, since a launched coroutine has no
// caller to throw to. It holds the outcome by shared pointer, so a test that gives up early leaves
// it valid.
QCoro::Task<> drive(QCoro::Task<Report> task, std::shared_ptr<Outcome> out)
{
    try {
        out->report = co_await std::move(task);
    } catch (const Cancelled&) {
        // Caught ahead of the catch-all, so that a cancellation is not recorded as an error.
        out->cancelled = true;
    } catch (...) {
        out->error = async::describe(std::current_exception());
    }
    // Set last and outside the try, so each of the three endings reaches it.
    out->done = true;
}

class CheckUp : public ::testing::Test {
public:
    FakeModelServer relay;

    ModelChoice choice(const QString& model = QStringLiteral("acme-7")) const
    {
        APIConnection connection;
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("中转");
        connection.baseURL = relay.baseUrl() + QStringLiteral("/v1");
        connection.models = {model};
        return ModelChoice{connection, model};
    }

    // Launches the run without waiting for it, which lets a test move the clock or cancel while a
    // request is open. The limit of 30 seconds is the one the stalling test counts up to.
    std::shared_ptr<Outcome> start(const ModelChoice& target, CancellationToken token = CancellationToken::none())
    {
        auto out = std::make_shared<Outcome>();
        async::launch(drive(run(target, QStringLiteral("sk-relay"), std::nullopt, std::chrono::seconds(30), token), out));
        return out;
    }

    // EXPECT is used because ASSERT can't stand in a function that returns a value. After a
    // timeout the outcome comes back without a report, and the caller's own checks fail.
    std::shared_ptr<Outcome> check(const ModelChoice& target)
    {
        auto out = start(target);
        EXPECT_TRUE(pumpUntil([&] { return out->done; }));
        return out;
    }
};

// 51 is the right answer to both probes; the tool prompt asks for 29 × 2 − 7, which is 58 − 7.
Reply honestLogic(const QString& content = QStringLiteral("51"))
{
    return {QStringLiteral("acme-7"), content, {}};
}

// The arguments are a string that contains JSON, not a JSON object, and the reply has no text
// beside the call.
Reply honestTool(const QString& arguments = QStringLiteral("{\"answer\":51}"))
{
    return {QStringLiteral("acme-7"), {}, QJsonArray{fakerelay::call(QStringLiteral("call_1"), arguments)}};
}

TEST_F(CheckUp, HonestRelayPassesBothProbesStreamedOrWhole)
{
    for (bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "streamed" : "whole");
        // The think block and the line breaks around the number must not count against the answer:
        // what is left to judge is 51.
        relay.enqueue(fakerelay::of(honestLogic(QStringLiteral("<think>55 - 4</think>\n51\n")), stream));
        relay.enqueue(fakerelay::of(honestTool(), stream));
        // The relay lives through both passes and keeps its requests, so the second pass starts
        // counting at 2.
        const qsizetype before = relay.requests().size();
        auto out = check(choice());
        ASSERT_TRUE(out->report) << out->error.toStdString();
        EXPECT_TRUE(out->report->logic.passed);
        EXPECT_TRUE(out->report->tools.passed);
        EXPECT_EQ(out->report->status(), Status::verified);
        EXPECT_EQ(out->report->logic.receipt.initial.returnedModel, QStringLiteral("acme-7"));
        EXPECT_TRUE(out->report->logic.receipt.additional.isEmpty());
        EXPECT_TRUE(out->report->logic.firstOutput.has_value());
        EXPECT_TRUE(out->report->tools.firstOutput.has_value());
        EXPECT_GE(out->report->elapsed, 0.0);

        ASSERT_EQ(relay.requests().size(), before + 2);
        const QJsonObject logic = relay.requests()[before].json();
        const QJsonObject tool = relay.requests()[before + 1].json();
        EXPECT_EQ(logic.value("messages"), (QJsonArray{QJsonObject{{"role", "user"}, {"content", logicPrompt()}}}));
        EXPECT_FALSE(logic.contains("tools"));
        EXPECT_EQ(tool.value("messages").toArray().first().toObject().value("content"), toolPrompt());
        EXPECT_EQ(tool.value("tools"), QJsonArray{probeTool()});
        EXPECT_EQ(relay.requests()[before].header("authorization"), "Bearer sk-relay");
    }
    EXPECT_TRUE(logicPrompt().endsWith(QStringLiteral("print(total - fee)")));
    EXPECT_TRUE(toolPrompt().contains(QStringLiteral("29 × 2 − 7")));
}

// In each row one probe gets a wrong reply and the other a right one, which shows that a failure
// does not spill over to the other verdict.
TEST_F(CheckUp, WrongAnswersFailTheirOwnProbe)
{
    struct Row {
        const char* name;
        Reply logic;
        Reply tool;
        bool logicPassed;
        bool toolPassed;
    };
    // Both calls are right by themselves; the probe fails because it wants exactly one.
    const Reply twoCalls{QStringLiteral("acme-7"), {},
                         QJsonArray{fakerelay::call("a", "{\"answer\":51}"), fakerelay::call("b", "{\"answer\":51}")}};
    const Row rows[] = {
        {"a full stop after the number", honestLogic("51."), honestTool(), false, true},
        {"a lead-in before the number", honestLogic("答案：51"), honestTool(), false, true},
        {"words for the number", honestLogic("fifty-one"), honestTool(), false, true},
        {"a tool call beside the right text", {QStringLiteral("acme-7"), "51", QJsonArray{fakerelay::call("x", "{}")}}, honestTool(), false, true},
        {"the answer as a string", honestLogic(), honestTool("{\"answer\":\"51\"}"), true, false},
        {"a second argument", honestLogic(), honestTool("{\"answer\":51,\"note\":1}"), true, false},
        {"another number", honestLogic(), honestTool("{\"answer\":52}"), true, false},
        {"arguments that are no JSON", honestLogic(), honestTool("answer=51"), true, false},
        {"two calls", honestLogic(), twoCalls, true, false},
        {"another tool", honestLogic(), {QStringLiteral("acme-7"), {}, QJsonArray{fakerelay::call("c", "{\"answer\":51}", "other")}}, true, false},
        {"text instead of a call", honestLogic(), honestLogic(), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The logic probe is sent first, so its reply has to be queued first.
        relay.enqueue(fakerelay::plain(row.logic));
        relay.enqueue(fakerelay::plain(row.tool));
        auto out = check(choice());
        ASSERT_TRUE(out->report) << out->error.toStdString();
        EXPECT_EQ(out->report->logic.passed, row.logicPassed);
        EXPECT_EQ(out->report->tools.passed, row.toolPassed);
    }
}

TEST_F(CheckUp, ValidCallChecksEveryPartOfTheCall)
{
    const QJsonObject good = fakerelay::call("id", "{\"answer\":51}");
    // Edits a copy of the good call, so that each check differs from a valid call in one point
    // only.
    auto with = [&](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject call = good;
        edit(call);
        return QJsonObject{{"tool_calls", QJsonArray{call}}};
    };
    EXPECT_TRUE(validCall(with([](QJsonObject&) {})));
    // JSON has a single number type, so 51.0 is the same answer as 51.
    EXPECT_TRUE(validCall(QJsonObject{{"tool_calls", QJsonArray{fakerelay::call("id", "{\"answer\":51.0}")}}}));
    EXPECT_FALSE(validCall(with([](QJsonObject& c) { c.remove("id"); })));
    EXPECT_FALSE(validCall(with([](QJsonObject& c) { c.insert("id", ""); })));
    EXPECT_FALSE(validCall(with([](QJsonObject& c) { c.remove("type"); })));
    // The right answer given as an object is refused, because arguments has to be a string.
    EXPECT_FALSE(validCall(with([](QJsonObject& c) {
        c.insert("function", QJsonObject{{"name", "record_probe_result"}, {"arguments", QJsonObject{{"answer", 51}}}});
    })));
    EXPECT_FALSE(validCall(QJsonObject{{"tool_calls", good}}));
    EXPECT_FALSE(validCall(QJsonObject{}));
}

// Passing a probe and the receipt's status are separate: the second reply holds the right call but
// names acme-9, so the tool probe passes while the report as a whole counts as altered.
TEST_F(CheckUp, ReportStatusIsTheWorseProbeReceipt)
{
    relay.enqueue(fakerelay::plain(honestLogic()));
    relay.enqueue(fakerelay::plain({QStringLiteral("acme-9"), {}, honestTool().toolCalls}));
    auto out = check(choice());
    ASSERT_TRUE(out->report) << out->error.toStdString();
    EXPECT_TRUE(out->report->tools.passed);
    EXPECT_EQ(out->report->logic.receipt.representative().status(), Status::verified);
    EXPECT_EQ(out->report->status(), Status::altered);
}

TEST_F(CheckUp, StallingRelayStopsAtThirtySecondsOfTheClock)
{
    // Has to exist before the run starts, so that the limit is measured on it and not on real
    // time.
    ManualClock clock;
    relay.enqueue(FakeResponse::eventStream({{"data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"5\"}}]}\n\n"}},
                                            FakeResponse::Ending::Stall));
    auto out = start(choice());
    ASSERT_TRUE(pumpUntil([&] { return relay.requests().size() == 1 && relay.openConnections() == 1; }));
    // A condition that never holds just pumps events for a while, here so that the run can take in
    // the first chunk before time moves.
    pumpUntil([] { return false; }, 100);
    // 29,999 ms leave the run going, and the one further millisecond below makes the full 30,000.
    clock.advance(29'999);
    pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(out->done);
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return out->done; }));
    EXPECT_FALSE(out->report.has_value());
    EXPECT_EQ(out->error, QStringLiteral("体检超过 30 秒，已停止。超时本身不能说明模型能力下降。"));
    EXPECT_TRUE(pumpUntil([&] { return relay.openConnections() == 0; }));
    EXPECT_EQ(relay.requests().size(), 1);  // the tool probe never went out
}

// The error joins the logic verdict already reached, 51 passing and 52 failing, to the reason the
// tool probe broke off.
TEST_F(CheckUp, ToolProbeFailureKeepsTheLogicVerdict)
{
    struct Row {
        Reply logic;
        QString expected;
    };
    const Row rows[] = {
        {honestLogic(), QStringLiteral("代码逻辑探针通过。工具探针未完成。")},
        {honestLogic("52"), QStringLiteral("代码逻辑探针未通过。工具探针未完成。")},
    };
    for (const Row& row : rows) {
        relay.enqueue(fakerelay::plain(row.logic));
        // One whole event, then a second one cut in the middle of its JSON.
        relay.enqueue(FakeResponse::eventStream({{"data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"x\"}}]}\n\ndata: {\"cho"}},
                                                FakeResponse::Ending::Cut));
        auto out = check(choice());
        EXPECT_FALSE(out->report.has_value());
        EXPECT_EQ(out->error, row.expected + QStringLiteral("模型回复在传输中断开。"));
    }
}

TEST_F(CheckUp, LogicProbeFailureEndsTheCheckUpUnchanged)
{
    relay.enqueue(FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "bad key"}}}}, 401));
    const qsizetype before = relay.requests().size();
    auto out = check(choice());
    EXPECT_FALSE(out->report.has_value());
    EXPECT_FALSE(out->error.isEmpty());
    // With no logic verdict reached, the error must not open with one, and the count below shows
    // that the tool probe was not sent.
    EXPECT_FALSE(out->error.startsWith(QStringLiteral("代码逻辑探针")));
    EXPECT_EQ(relay.requests().size(), before + 1);
}

TEST_F(CheckUp, CancellingStopsTheRequestInFlight)
{
    relay.enqueue(FakeResponse::eventStream({{"data: {\"choices\":[]}\n\n"}}, FakeResponse::Ending::Stall));
    CancellationToken token;
    auto out = start(choice(), token);
    // Waiting for the open connection makes sure that a request in flight is cancelled, not a run
    // that has yet to send one.
    ASSERT_TRUE(pumpUntil([&] { return relay.openConnections() == 1; }));
    token.cancel();
    ASSERT_TRUE(pumpUntil([&] { return out->done; }));
    EXPECT_FALSE(out->report.has_value());
    EXPECT_TRUE(out->cancelled || !out->error.isEmpty());
    EXPECT_TRUE(pumpUntil([&] { return relay.openConnections() == 0; }));
}

TEST_F(CheckUp, FirstOutputOfAToolOnlyReplyIsTheReplyTime)
{
    // Neither text nor a call, so the logic probe has no first output. The tool reply after it has
    // no text either, yet its call counts as output.
    relay.enqueue(fakerelay::plain({QStringLiteral("acme-7"), {}, {}}));
    relay.enqueue(fakerelay::plain(honestTool()));
    auto out = check(choice());
    ASSERT_TRUE(out->report) << out->error.toStdString();
    EXPECT_FALSE(out->report->logic.firstOutput.has_value());
    ASSERT_TRUE(out->report->tools.firstOutput.has_value());
}

}  // namespace
