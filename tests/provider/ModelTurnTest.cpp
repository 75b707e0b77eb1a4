/*
 * Runs whole model turns against a fake HTTP server and checks the reply, the requests sent and
 * what the callbacks saw. A test usually queues its responses in the order the turn will ask for
 * them, then calls runTurn if it only needs the end, or startTurn if it must act while the turn
 * runs. With a ManualClock, the test first pumps until the turn is known to be waiting and only
 * then advances, because time passed before a timer starts does not count towards it. Pumping
 * still takes real time, and it is what lets the turn and the server make progress.
 */
#include "ModelTurnHarness.h"
#include "QtPrinters.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "provider/ConnectionError.h"
#include "provider/NetworkError.h"
#include "provider/ReasoningPreferenceRejection.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using Piece = FakeResponse::Piece;

QByteArray json(const QJsonObject& object)
{
    // Compact output has no line breaks, so the object fits on one data line of an event.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST(ModelTurn, StreamedAnswerArrivesWholeAndTheRequestIsComplete)
{
    FakeModelServer server;
    // The finish reason comes in a chunk of its own with an empty delta, so the turn must keep the
    // text gathered before it.
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents(
        {chatChunk({{"content", "Hel"}}), chatChunk({{"content", "lo"}}), chatChunk({}, "stop")})));
    ModelTurn turn = simpleTurn(localConnection(server));
    turn.tools = QJsonArray{QJsonObject{{"type", "function"}, {"function", QJsonObject{{"name", "f"}}}}};
    auto run = runTurn(turn);
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(run->reply->value("content"), "Hello");
    EXPECT_EQ(run->reply->value("returned_model"), "served-model");
    EXPECT_EQ(run->reply->value("did_fallback_effort"), false);
    EXPECT_EQ(run->reply->value("had_reasoning"), false);
    ASSERT_FALSE(run->texts.isEmpty());
    EXPECT_EQ(run->texts.first(), "Hel");  // the first text goes out at once
    // The callback gets the whole text so far, not the new part. Chunks that arrive together may
    // be reported once, so only the first and last entries are certain.
    EXPECT_EQ(run->texts.last(), "Hello");

    const RecordedRequest& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-test");
    EXPECT_EQ(request.header("accept"), "text/event-stream, application/json");
    EXPECT_EQ(request.header("content-type"), "application/json");
    const QJsonObject body = request.json();
    EXPECT_EQ(body.value("stream"), true);
    EXPECT_EQ(body.value("model"), "test-model");
    EXPECT_EQ(body.value("tools").toArray().size(), 1);
    // Offering tools must not add a tool_choice of its own to the request.
    EXPECT_FALSE(body.contains("tool_choice"));
}

TEST(ModelTurn, PlainTurnSendsNoStreamAndNoKeyWhenEmpty)
{
    FakeModelServer server;
    server.enqueue(FakeResponse::json(QJsonObject{
        {"model", "m"},
        {"choices", QJsonArray{QJsonObject{{"finish_reason", "stop"},
                                           {"message", QJsonObject{{"role", "assistant"}, {"content", "<think>plan</think>done"}}}}}}}));
    ModelTurn turn = simpleTurn(localConnection(server));
    // With no key, the Authorization header must be left out altogether, not sent as a bare
    // "Bearer".
    turn.key.clear();
    // Plain leaves the text callback unset, and that is what turns streaming off and narrows the
    // Accept header to JSON.
    auto run = runTurn(turn, /*plain=*/true);
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(run->reply->value("had_reasoning"), true);  // the inline think block counts
    const RecordedRequest& request = server.requests().first();
    EXPECT_EQ(request.json().value("stream"), false);
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_TRUE(request.header("authorization").isEmpty());
    EXPECT_FALSE(request.json().contains("tools"));
}

TEST(ModelTurn, ReasoningAndThinkTextAreReported)
{
    FakeModelServer server;
    // Reasoning comes in two forms here: a delta field of its own, and a think block inside the
    // content. Only the field ends up in reasoning_content; the block stays in the text, tags
    // included.
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({
        chatChunk({{"reasoning", "step one"}}),
        chatChunk({{"content", "<think>inline</think>"}}),
        chatChunk({{"content", "answer"}}, "stop"),
    })));
    auto run = runTurn(simpleTurn(localConnection(server)));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(run->reply->value("reasoning_content"), "step one");
    EXPECT_EQ(run->reply->value("had_reasoning"), true);
    ASSERT_FALSE(run->reasoning.isEmpty());
    EXPECT_EQ(run->reasoning.last(), "step one");
    EXPECT_EQ(run->texts.last(), "<think>inline</think>answer");
}

TEST(ModelTurn, StreamedToolCallsAssemble)
{
    FakeModelServer server;
    // Every fragment carries index 0, which is what ties the second one, having no id or name, to
    // the call begun by the first.
    auto call = [](const QJsonObject& fields) {
        QJsonObject out = fields;
        out.insert("index", 0);
        return QJsonObject{{"tool_calls", QJsonArray{out}}};
    };
    // The pieces vary the framing: CRLF line ends, an event whose closing blank line comes in a
    // later piece, and two events in one piece. The turn must read them all alike.
    server.enqueue(FakeResponse::eventStream({
        {"data: " + chatChunk(call({{"id", "call_1"}, {"function", QJsonObject{{"name", "run_command"}, {"arguments", "{\"cmd\""}}}})) + "\r\n\r\n"},
        {"data: " + chatChunk(call({{"function", QJsonObject{{"arguments", ":\"ls\"}"}}}})) + "\n"},
        {"\n"},
        {"data: " + chatChunk({}, "tool_calls") + "\n\ndata: [DONE]\n\n"},
    }));
    auto run = runTurn(simpleTurn(localConnection(server)));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    const QJsonObject tool = run->reply->value("tool_calls").toArray().first().toObject();
    EXPECT_EQ(tool.value("id"), "call_1");
    // The two argument fragments are joined as text, {"cmd" and :"ls"}, and are valid JSON only
    // together.
    EXPECT_EQ(tool.value("function").toObject().value("arguments"), "{\"cmd\":\"ls\"}");
    // One entry, though two fragments came: a call is announced when it first appears, not again
    // as its arguments grow.
    EXPECT_EQ(run->preparingCalls, QStringList{"call_1 run_command"});
}

TEST(ModelTurn, StreamedTextFollowsEachChunkAndComesBeforeTheCallAfterIt)
{
    FakeModelServer server;
    // Several events are joined into one piece so that they reach the reader together, which is
    // what the test means by a chunk.
    auto events = [](const QList<QByteArray>& payloads) {
        QByteArray out;
        for (const QByteArray& payload : payloads)
            out += "data: " + payload + "\n\n";
        return out;
    };
    const QJsonObject call{{"index", 0}, {"id", "call_1"}, {"function", QJsonObject{{"name", "run_command"}, {"arguments", ""}}}};
    server.enqueue(FakeResponse::eventStream({
        {events({chatChunk({{"content", "Hel"}}), chatChunk({{"content", "lo"}})})},
        {events({chatChunk({{"content", " wor"}}), chatChunk({{"content", "ld"}})}), 120},
        {events({chatChunk({{"content", "!"}}), chatChunk({{"tool_calls", QJsonArray{call}}}), chatChunk({}, "tool_calls")}) +
             "data: [DONE]\n\n",
         120},
    }));
    auto run = runTurn(simpleTurn(localConnection(server)));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    // The first text at once, then the whole of each chunk (chunks that
    // arrive together count as one); never a text cut inside a chunk.
    ASSERT_FALSE(run->texts.isEmpty());
    EXPECT_EQ(run->texts.first(), "Hel");
    // These are the texts at the chunk ends. "Hello wor" is missing because it would show that the
    // text was reported between two events of the same chunk.
    const QStringList ends{"Hel", "Hello", "Hello world", "Hello world!"};
    for (const QString& text : run->texts)
        EXPECT_TRUE(ends.contains(text)) << text.toStdString();
    // The text that came before the call is out before it.
    const qsizetype at = run->order.indexOf("call run_command");
    // A missing call gives -1 and a call with nothing before it gives 0; both must stop the test,
    // as the next line reads the entry before it.
    ASSERT_GT(at, 0) << run->order.join(" | ").toStdString();
    EXPECT_EQ(run->order[at - 1], "text Hello world!");
    EXPECT_EQ(run->texts.last(), "Hello world!");
}

TEST(ModelTurn, TextOfAChunkCutByABadEventStillGoesOut)
{
    FakeModelServer server;
    // The last event holds broken JSON but is properly closed by a blank line, so it counts as
    // invalid data and not as a dropped connection. The "b" and "c" ahead of it in the same piece
    // must be reported before the turn fails.
    server.enqueue(FakeResponse::eventStream({
        {"data: " + chatChunk({{"content", "a"}}) + "\n\n"},
        {"data: " + chatChunk({{"content", "b"}}) + "\n\ndata: " + chatChunk({{"content", "c"}}) + "\n\ndata: {\"choi\n\n", 120},
    }));
    auto run = runTurn(simpleTurn(localConnection(server)));
    EXPECT_EQ(run->errorMessage(), "模型返回了无效的流式数据。");
    ASSERT_FALSE(run->texts.isEmpty());
    EXPECT_EQ(run->texts.last(), "abc");
}

TEST(ModelTurn, ResponsesEventsWithFunctionCallsAndReasoningSummaries)
{
    FakeModelServer server;
    // The item has two ids: argument deltas refer to fc_1, while the reply and the progress
    // callback must use call_9.
    const QJsonObject call{{"type", "function_call"}, {"id", "fc_1"}, {"call_id", "call_9"}, {"name", "read_file"}, {"arguments", "{\"path\":\"a\"}"}};
    const QJsonObject reasoningItem{{"type", "reasoning"}, {"id", "rs_1"}, {"encrypted_content", "opaque"},
                                    {"summary", QJsonArray{QJsonObject{{"type", "summary_text"}, {"text", "Look first."}}}}};
    const QJsonObject message{{"type", "message"}, {"id", "msg_1"}, {"role", "assistant"}, {"phase", "final_answer"},
                              {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", "Reading."}}}}};
    // The argument delta stops at {"pa and the finished item brings the full arguments. No [DONE]
    // follows, so response.completed alone has to end the turn.
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({
        json({{"type", "response.created"}, {"response", QJsonObject{{"model", "gpt-6-served"}}}}),
        json({{"type", "response.output_item.added"}, {"item", QJsonObject{{"type", "reasoning"}, {"id", "rs_1"}}}}),
        json({{"type", "response.reasoning_summary_text.delta"}, {"delta", "Look "}}),
        json({{"type", "response.reasoning_summary_text.delta"}, {"delta", "first."}}),
        json({{"type", "response.output_item.added"}, {"item", QJsonObject{{"type", "message"}, {"id", "msg_1"}, {"role", "assistant"}, {"phase", "final_answer"}}}}),
        json({{"type", "response.output_text.delta"}, {"item_id", "msg_1"}, {"delta", "Reading."}}),
        json({{"type", "response.output_item.added"}, {"item", QJsonObject{{"type", "function_call"}, {"id", "fc_1"}, {"call_id", "call_9"}, {"name", "read_file"}}}}),
        json({{"type", "response.function_call_arguments.delta"}, {"item_id", "fc_1"}, {"delta", "{\"pa"}}),
        json({{"type", "response.output_item.done"}, {"item", call}}),
        json({{"type", "response.completed"},
              {"response", QJsonObject{{"status", "completed"}, {"output", QJsonArray{reasoningItem, message, call}}}}}),
    }, /*done=*/false)));
    ModelTurn turn = simpleTurn(localConnection(server, ConnectionProtocol::responses));
    turn.tools = QJsonArray{QJsonObject{{"type", "function"}, {"function", QJsonObject{{"name", "read_file"}}}}};
    auto run = runTurn(turn);
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(server.requests().first().path, "/v1/responses");
    const QJsonObject body = server.requests().first().json();
    EXPECT_EQ(body.value("store"), false);
    // As the request asks the service to store nothing, it also asks for the encrypted reasoning
    // to be sent back with the output.
    EXPECT_EQ(body.value("include"), QJsonArray{"reasoning.encrypted_content"});
    EXPECT_EQ(run->reply->value("content"), "Reading.");
    EXPECT_EQ(run->reply->value("reasoning_content"), "Look first.");
    EXPECT_EQ(run->reply->value("had_reasoning"), true);
    // The name can come only from response.created, since the completed event here has no model
    // field.
    EXPECT_EQ(run->reply->value("returned_model"), "gpt-6-served");
    EXPECT_EQ(run->reply->value("tool_calls").toArray().first().toObject().value("id"), "call_9");
    // All three output items are kept in the reply, the reasoning item among them, and not just
    // the message and the call.
    EXPECT_EQ(run->reply->value("nativeResponseOutput").toArray().size(), 3);
    EXPECT_EQ(run->texts.last(), "Reading.");
    EXPECT_EQ(run->reasoning.last(), "Look first.");
    EXPECT_EQ(run->preparingCalls, QStringList{"call_9 read_file"});
}

TEST(ModelTurn, ResponsesDoneBeforeCompletionIsAnInterruptedStream)
{
    FakeModelServer server;
    // sseEvents adds a [DONE] by default, as the chat format uses. In the responses format that is
    // no proper end without response.completed, so the turn fails although some text has arrived.
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({
        json({{"type", "response.output_item.added"}, {"item", QJsonObject{{"type", "message"}, {"id", "m"}, {"role", "assistant"}, {"phase", "final_answer"}}}}),
        json({{"type", "response.output_text.delta"}, {"item_id", "m"}, {"delta", "partial"}}),
    })));
    auto run = runTurn(simpleTurn(localConnection(server, ConnectionProtocol::responses)));
    EXPECT_EQ(run->errorMessage(), "模型回复在传输中断开。");
    EXPECT_EQ(run->texts.last(), "partial");
}

TEST(ModelTurn, ResponsesErrorEventRefusingFastMode)
{
    FakeModelServer server;
    // The refusal comes as an event inside a stream that began normally, not as an HTTP error
    // status, and must still be recognised as one about fast mode.
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({
        json({{"type", "error"}, {"message", "service_tier priority is not available for this account"}}),
    }, false)));
    APIConnection gateway = localConnection(server, ConnectionProtocol::responses);
    // The connection is marked as supporting priority, and the request then carries service_tier
    // "priority", the field the error message names.
    gateway.gatewaySupportsPriority = true;
    ModelTurn turn = simpleTurn(gateway);
    turn.preferences.fastMode = true;
    auto run = runTurn(turn);
    EXPECT_TRUE(run->failedWith<ReasoningPreferenceRejection>());
    EXPECT_EQ(run->errorMessage(), "接口拒绝了快速模式。请检查账户的优先处理权限，或关闭快速模式后重试。");
    EXPECT_EQ(server.requests().first().json().value("service_tier"), "priority");
}

TEST(ModelTurn, WholeResponsesReplyReportsReasoningThenTextAfterThePauseGate)
{
    FakeModelServer server;
    // The request asks for a stream, but the server answers with one JSON body. The turn must take
    // it and still feed the reasoning and text callbacks.
    server.enqueue(FakeResponse::json(QJsonObject{
        {"status", "completed"},
        {"model", "gpt-x"},
        {"output", QJsonArray{QJsonObject{{"type", "reasoning"}, {"summary", QJsonArray{QJsonObject{{"text", "why"}}}}},
                              QJsonObject{{"type", "message"}, {"role", "assistant"},
                                          {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", "answer"}}}}}}}}));
    QStringList order;
    TurnCallbacks extra;
    // The outer lambda is a plain function that notes the call at once; the coroutine it returns
    // captures nothing, so it needs no closure to stay alive. The order list must outlive the
    // turn.
    extra.waitForResume = [&order]() -> QCoro::Task<> {
        order.append("resume");
        return []() -> QCoro::Task<> { co_return; }();
    };
    auto run = startTurn(simpleTurn(localConnection(server, ConnectionProtocol::responses)), false, extra);
    ASSERT_TRUE(pumpUntil([&] { return run->done; }));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    // A reply that arrives whole passes the pause gate once, not once for each output item.
    EXPECT_EQ(order, QStringList{"resume"});
    EXPECT_EQ(run->reasoning, QStringList{"why"});
    EXPECT_EQ(run->texts, QStringList{"answer"});
    EXPECT_EQ(server.requests().first().header("accept"), "text/event-stream, application/json");
    EXPECT_EQ(server.requests().first().json().value("stream"), true);
}

TEST(ModelTurn, GatewayStatusesAreRetriedWithRetryAfter)
{
    ManualClock clock;
    FakeModelServer server;
    // Retry-After is in seconds, so this asks for 5000 ms: after 4999 there must still be one
    // request, and the last millisecond releases the second.
    server.enqueue(FakeResponse::text("busy", 503).header("Retry-After", "5"));
    server.enqueue(FakeResponse::text("bad gateway", 502));
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "ok"}}, "stop")})));
    auto run = startTurn(simpleTurn(localConnection(server)));

    // The retry callback alone is not enough to go on; the clock may move only once the timer is
    // pending, or the advance would be lost.
    ASSERT_TRUE(pumpUntil([&] { return run->retries.size() == 1 && clock.pendingTimers() == 1; }));
    EXPECT_EQ(run->retries.first(), qMakePair(503, 1));
    clock.advance(4999);
    // Runs the loop for a while so that a retry sent too early would reach the server and be
    // counted.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(server.requests().size(), 1);
    clock.advance(1);
    // The second retry waits the minimum of two seconds.
    ASSERT_TRUE(pumpUntil([&] { return run->retries.size() == 2 && clock.pendingTimers() == 1; }));
    EXPECT_EQ(run->retries.last(), qMakePair(502, 2));
    clock.advance(2000);
    ASSERT_TRUE(pumpUntil([&] { return run->done; }));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(run->reply->value("content"), "ok");
    // The first attempt and two retries make three requests, each using up one queued response.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST(ModelTurn, GatewayGivesUpAfterTwoRetriesOrALongRetryAfter)
{
    {
        FakeModelServer server;
        // A wait of 16 seconds is too long to sit out, unlike the 5 above, so the error comes at
        // once and no retry is reported.
        server.enqueue(FakeResponse::text("busy", 503).header("Retry-After", "16"));
        auto run = runTurn(simpleTurn(localConnection(server)));
        EXPECT_EQ(run->errorMessage(), "模型服务暂时不可用（HTTP 503）。");
        EXPECT_TRUE(run->retries.isEmpty());
    }
    {
        ManualClock clock;
        FakeModelServer server;
        for (int i = 0; i < 3; ++i)
            server.enqueue(FakeResponse::text("bad", 502));
        auto run = startTurn(simpleTurn(localConnection(server)));
        // Without Retry-After the waits are one second and then two. The third 502 finds no retry
        // left and becomes the turn's error.
        for (qint64 wait : {1000, 2000}) {
            ASSERT_TRUE(pumpUntil([&] { return clock.pendingTimers() == 1; }));
            clock.advance(wait);
        }
        ASSERT_TRUE(pumpUntil([&] { return run->done; }));
        EXPECT_EQ(run->errorMessage(), "模型网关未能从上游取得有效响应（HTTP 502）。");
        EXPECT_EQ(server.requests().size(), 3);
    }
}

TEST(ModelTurn, RefusedStreamIsRepeatedWithoutStreaming)
{
    FakeModelServer server;
    // The error names the stream parameter under status 400, and this is what makes the turn ask
    // again with streaming off.
    server.enqueue(FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "stream is not supported"}, {"param", "stream"}}}}, 400));
    server.enqueue(FakeResponse::json(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"finish_reason", "stop"}, {"message", QJsonObject{{"role", "assistant"}, {"content", "plain"}}}}}}}));
    auto run = runTurn(simpleTurn(localConnection(server)));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    // The text callback is still served although the second reply was not streamed, so the caller
    // sees the same kind of result.
    EXPECT_EQ(run->texts, QStringList{"plain"});
    // An assertion and not an expectation, because the lines below index the second request.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].json().value("stream"), false);
    EXPECT_EQ(server.requests()[1].header("accept"), "application/json");
}

TEST(ModelTurn, RefusedStreamWith403IsRejected)
{
    FakeModelServer server;
    // The body is the same as in the test above; only the status differs. A 403 is taken as a
    // matter of access, so the turn is not repeated.
    server.enqueue(FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "stream is not supported"}, {"param", "stream"}}}}, 403));
    auto run = runTurn(simpleTurn(localConnection(server)));
    EXPECT_EQ(run->errorMessage(), "模型接口返回 HTTP 403。请检查服务商账户对当前模型和接口的访问权限，再测试连接。");
}

TEST(ModelTurn, RefusedAutomaticEffortFallsBackToAutomatic)
{
    FakeModelServer server;
    server.enqueue(FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "Unrecognized reasoning_effort value"}}}}, 400));
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "fine"}}, "stop")})));
    ModelTurn turn = simpleTurn(localConnection(server));
    // The third field is true here, while the next test leaves it at its default. With it set, a
    // refused effort is dropped and the turn repeated; without it, the refusal goes to the caller.
    turn.preferences = ReasoningPreferences{ReasoningEffort::medium, false, true, false};
    auto run = runTurn(turn);
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(run->reply->value("did_fallback_effort"), true);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].json().value("reasoning_effort"), "medium");
    // The repeat leaves the field out altogether instead of naming another level.
    EXPECT_FALSE(server.requests()[1].json().contains("reasoning_effort"));
}

TEST(ModelTurn, RefusedUserChosenEffortReachesTheCaller)
{
    FakeModelServer server;
    server.enqueue(FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "Unrecognized reasoning_effort value"}}}}, 400));
    ModelTurn turn = simpleTurn(localConnection(server));
    turn.preferences = ReasoningPreferences{ReasoningEffort::high};
    auto run = runTurn(turn);
    // No second response is queued: the error has to surface after a single refused request, typed
    // so that a caller can tell it from other failures.
    EXPECT_TRUE(run->failedWith<ReasoningPreferenceRejection>());
    EXPECT_EQ(run->errorMessage(), "接口拒绝了「高」思考强度（HTTP 400）。请改选服务商支持的档位或「自动」。");
}

TEST(ModelTurn, ThinkingOnlyLengthStopIsRetriedOnceWithANote)
{
    FakeModelServer server;
    // Builds a stream that reasons and then stops for length without any answer text or tool call.
    auto lengthStop = [] {
        return FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"reasoning_content", "long thought"}}), chatChunk({}, "length")}));
    };
    server.enqueue(lengthStop());
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "short"}}, "stop")})));
    auto run = runTurn(simpleTurn(localConnection(server)));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(run->reply->value("content"), "short");
    ASSERT_EQ(server.requests().size(), 2);
    const QJsonArray messages = server.requests()[1].json().value("messages").toArray();
    // The note goes after the user's message as the last entry, so the repeated request differs
    // from the first at its end.
    EXPECT_EQ(messages.last().toObject(), (QJsonObject{{"role", "system"}, {"content", "请跳过冗长推导，直接给出最终结果或发起工具调用。"}}));
    EXPECT_TRUE(run->reasoning.contains(QString()));  // the live reasoning was cleared

    // A second length stop in a row ends the turn, which keeps the retry from looping.
    FakeModelServer twice;
    twice.enqueue(lengthStop());
    twice.enqueue(lengthStop());
    auto again = runTurn(simpleTurn(localConnection(twice)));
    EXPECT_EQ(again->errorMessage(), "本次生成达到模型的输出长度上限，回复中断。");

    FakeModelServer chosen;
    chosen.enqueue(lengthStop());
    ModelTurn high = simpleTurn(localConnection(chosen));
    // With an effort chosen explicitly, the same stop is reported after one request and no retry
    // is made.
    high.preferences.effort = ReasoningEffort::high;
    auto explicitEffort = runTurn(high);
    EXPECT_EQ(explicitEffort->errorMessage(), "本次生成达到模型的输出长度上限，回复中断。");
    EXPECT_EQ(chosen.requests().size(), 1);
}

// A length stop after reasoning alone is retried, unless the first choice's
// delta carried tool calls, however its key is spelled.
TEST(ModelTurn, ThinkingOnlyLengthStopIsNotRetriedAfterToolCalls)
{
    const QByteArray call = R"({"index":0,"id":"call_1","function":{"name":"read","arguments":"{}"}})";
    const struct {
        const char* name;
        QByteArray payload;
        bool retried;
    } cases[] = {
        {"no tool calls", chatChunk({{"content", ""}}), true},
        {"tool calls", R"({"choices":[{"index":0,"delta":{"tool_calls":[)" + call + "]}}]}", false},
        {"escaped key", R"({"choices":[{"index":0,"delta":{"\u0074ool_calls":[)" + call + "]}}]}", false},
        {"second choice", R"({"choices":[{"index":1,"delta":{"tool_calls":[)" + call + "]}}]}", true},
        {"empty list", R"({"choices":[{"index":0,"delta":{"tool_calls":[]}}]})", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeModelServer server;
        server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents(
            {chatChunk({{"reasoning_content", "long thought"}}), row.payload, chatChunk({}, "length")})));
        // Queued for every row, so a retry that should not happen would get an answer and show up
        // as a second request.
        server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "short"}}, "stop")})));
        auto run = runTurn(simpleTurn(localConnection(server)));
        EXPECT_EQ(server.requests().size(), row.retried ? 2 : 1);
        if (row.retried)
            EXPECT_TRUE(run->reply && run->reply->value("content") == "short") << run->errorMessage().toStdString();
        else
            EXPECT_EQ(run->errorMessage(), "本次生成达到模型的输出长度上限，回复中断。");
    }
}

TEST(ModelTurn, StallAfterAnswerTextTripsTheWatchdog)
{
    ManualClock clock;
    FakeModelServer server;
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "visible"}})}, false),
                                             FakeResponse::Ending::Stall));
    auto run = startTurn(simpleTurn(localConnection(server)));
    // Waits for the text first, so the event has been read and the idle time runs from there.
    ASSERT_TRUE(pumpUntil([&] { return !run->texts.isEmpty(); }));
    clock.advance(34'999);
    pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(run->done);
    // 34,999 ms must leave the turn running and one more reaches the limit of 35,000, which pins
    // the time-out to the millisecond. As answer text was already shown, the turn ends in an error
    // and is not retried.
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return run->done; }));
    EXPECT_EQ(run->errorMessage(), "模型回复在传输中断开。");
}

TEST(ModelTurn, StallWhileThinkingIsRetriedOnce)
{
    ManualClock clock;
    FakeModelServer server;
    // The think block is opened and never closed, so all the text so far counts as thinking and
    // the stalled turn may be tried again.
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "<think>pondering"}})}, false),
                                             FakeResponse::Ending::Stall));
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "done"}}, "stop")})));
    auto run = startTurn(simpleTurn(localConnection(server)));
    ASSERT_TRUE(pumpUntil([&] { return !run->texts.isEmpty(); }));
    clock.advance(35'000);
    // The drop retry waits 0.8 seconds.
    ASSERT_TRUE(pumpUntil([&] { return run->texts.contains(QString()) && clock.pendingTimers() == 1; }));
    // Moved only after the empty text was seen, which clears what was shown, and after the retry
    // timer was set.
    clock.advance(800);
    ASSERT_TRUE(pumpUntil([&] { return run->done; }));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    ASSERT_EQ(server.requests().size(), 2);
    // The retry carries a note as its last message, worded differently from the one used after a
    // length stop.
    EXPECT_EQ(server.requests()[1].json().value("messages").toArray().last().toObject().value("content"),
              "连接曾因长思考超时中断，请跳过冗长推导，立即发起所需工具调用或给出结果。");
}

TEST(ModelTurn, CutStreamIsAnInterruptedStream)
{
    FakeModelServer server;
    // The cut falls inside a data line. That unfinished event is not parsed, so the error speaks
    // of a broken connection and not of invalid data, and the text before it stands.
    server.enqueue(FakeResponse::eventStream({{"data: " + chatChunk({{"content", "half"}}) + "\n\ndata: {\"choi"}}, FakeResponse::Ending::Cut));
    auto run = runTurn(simpleTurn(localConnection(server)));
    EXPECT_EQ(run->errorMessage(), "模型回复在传输中断开。");
    EXPECT_EQ(run->texts.last(), "half");
}

TEST(ModelTurn, CutStreamAfterTheFinalEventStillAnswers)
{
    FakeModelServer server;
    // The [DONE] line has no newline after it when the connection is cut. It must still be taken
    // as the end, or a complete answer would be lost.
    server.enqueue(FakeResponse::eventStream({{"data: " + chatChunk({{"content", "all"}}) + "\n\ndata: [DONE]"}}, FakeResponse::Ending::Cut));
    auto run = runTurn(simpleTurn(localConnection(server)));
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    EXPECT_EQ(run->reply->value("content"), "all");
}

TEST(ModelTurn, OversizedBodiesAreRefused)
{
    // The wrapping adds 10 bytes to a filler that is already as long as the limit, so the body is
    // just over it.
    const QByteArray big = "{\"pad\":\"" + QByteArray(ModelAPI::maxReplyBytes, 'x') + "\"}";
    for (bool plain : {false, true}) {
        FakeModelServer server;
        server.enqueue(FakeResponse::text(big, 200, "application/json"));
        auto run = runTurn(simpleTurn(localConnection(server)), plain);
        EXPECT_EQ(run->errorMessage(), "模型回复过大。") << (plain ? "plain" : "streamed");
    }
    FakeModelServer server;
    // The same limit has to hold for a single event, which is refused for its size before its
    // content matters.
    server.enqueue(FakeResponse::eventStream({{"data: \"" + QByteArray(ModelAPI::maxReplyBytes, 'x') + "\"\n\n"}}));
    auto run = runTurn(simpleTurn(localConnection(server)));
    EXPECT_EQ(run->errorMessage(), "模型回复过大。");
}

TEST(ModelTurn, RedirectsAreNotFollowed)
{
    FakeModelServer server;
    server.enqueue(FakeResponse::text("", 301).header("Location", server.baseUrl().toUtf8() + "/elsewhere"));
    // Would answer a followed redirect, so following it would turn the expected error into a
    // normal reply.
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "leaked"}}, "stop")})));
    auto run = runTurn(simpleTurn(localConnection(server)));
    EXPECT_EQ(run->errorMessage(), "接口请求失败（HTTP 301）。");
    // Leaves time for a late request to arrive before the count is taken.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(ModelTurn, CancellationMidStreamEndsTheTurn)
{
    FakeModelServer server;
    // The events are spaced 300 apart, so the cancellation lands after "a" and before "b".
    server.enqueue(FakeResponse::eventStream(
        FakeResponse::sseEvents({chatChunk({{"content", "a"}}), chatChunk({{"content", "b"}}), chatChunk({}, "stop")}, true, 300)));
    auto run = startTurn(simpleTurn(localConnection(server)));
    ASSERT_TRUE(pumpUntil([&] { return !run->texts.isEmpty(); }));
    run->token.cancel();
    ASSERT_TRUE(pumpUntil([&] { return run->done; }));
    EXPECT_TRUE(run->failedWith<Cancelled>()) << run->errorMessage().toStdString();
    EXPECT_EQ(run->texts, QStringList{"a"});
    // Ending the turn is not enough: the connection to the server has to close as well, not run on
    // in the background.
    EXPECT_TRUE(pumpUntil([&] { return server.openConnections() == 0; }, 2000));
}

TEST(ModelTurn, HttpRefusalsAndBadReplies)
{
    struct Row {
        const char* name;
        FakeResponse response;
        const char* message;
    };
    // Each row must fail on its first request. A 500 is not among the retried gateway statuses,
    // unlike 502 and 503, and a JSON array with status 200 is refused because a reply has to be an
    // object.
    const Row rows[] = {
        {"401", FakeResponse::text("no", 401), "模型接口返回 HTTP 401。请在「模型与连接」核对服务商地址和 API Key，再点「测试」。"},
        {"404 without reading", FakeResponse::text("missing", 404), "接口或模型不存在，请检查地址和模型 ID。"},
        {"500 not retried", FakeResponse::text("oops", 500), "接口请求失败（HTTP 500）。"},
        {"non-object json", FakeResponse::text("[1]", 200, "application/json"), "接口返回的内容与 OpenAI 兼容格式不一致。"},
    };
    for (const auto& row : rows) {
        FakeModelServer server;
        server.enqueue(row.response);
        auto run = runTurn(simpleTurn(localConnection(server)));
        EXPECT_EQ(run->errorMessage(), QString::fromUtf8(row.message)) << row.name;
        EXPECT_EQ(server.requests().size(), 1) << row.name;
    }
}

TEST(ModelTurn, ConnectFailureIsRetriedThenPassedOn)
{
    ManualClock clock;
    // The server lives only inside the block below. Once it is gone nothing listens on its port,
    // so connecting there is refused.
    quint16 port = 0;
    {
        FakeModelServer closed;
        port = closed.port();
    }
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.baseURL = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
    auto run = startTurn(simpleTurn(connection));
    // A failed connection follows the same waits as a gateway status: one second, then two, then
    // the error is passed on.
    for (qint64 wait : {1000, 2000}) {
        ASSERT_TRUE(pumpUntil([&] { return clock.pendingTimers() == 1; }));
        clock.advance(wait);
    }
    ASSERT_TRUE(pumpUntil([&] { return run->done; }));
    EXPECT_TRUE(run->failedWith<NetworkError>()) << run->errorMessage().toStdString();
    EXPECT_EQ(run->errorMessage(), "无法连接到服务器。");
    ASSERT_EQ(run->retries.size(), 2);
    // With no HTTP status to report, the retry callback gets the network error's code in its
    // place.
    EXPECT_EQ(run->retries.first(), qMakePair(int(NetworkError::cannotConnectToHost), 1));
}

TEST(ModelTurn, TimeOutsTellIdleFromTotalDeadline)
{
    struct Row {
        const char* name;
        int requestTimeoutMs;
        int resourceTimeoutMs;
        const char* message;
    };
    // In each row one limit is far below the other, so only that one can run out: 1000 ms without
    // data in the first, 5000 ms in total in the second.
    const Row rows[] = {
        {"idle", 1000, 100'000, "等待模型返回新数据时连接超时。"},
        {"total", 100'000, 5000, "本次模型请求已达到总等待时间。"},
    };
    for (const auto& row : rows) {
        ManualClock clock;
        FakeModelServer server;
        server.enqueue(FakeResponse::eventStream({{"data: " + chatChunk({{"content", "x"}}) + "\n\n", 0}}, FakeResponse::Ending::Stall));
        // Only the two limits are the test's own; the network manager is the one the standard
        // session uses.
        ModelSession session{ModelSession::standard().manager, row.requestTimeoutMs, row.resourceTimeoutMs};
        ModelTurn turn = simpleTurn(localConnection(server));
        auto state = std::make_shared<RunningTurn>();
        TurnCallbacks callbacks;
        // A plain turn: no event watchdog, only the transfer's own time-outs.
        auto drive = [](QCoro::Task<QJsonObject> task, std::shared_ptr<RunningTurn> out) -> QCoro::Task<> {
            try {
                out->reply = co_await std::move(task);
            } catch (...) {
                out->error = std::current_exception();
            }
            out->done = true;
        };
        // Calls ModelAPI directly because startTurn has no way to pass a session.
        drive(ModelAPI::complete(turn, callbacks, state->token, session), state);
        ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; })) << row.name;
        // Gives the first chunk time to be read, so that the idle row measures silence after data
        // and not the wait for a first answer.
        pumpUntil([] { return false; }, 50);
        // Advances by the smaller limit, 1000 and then 5000, which is just enough to reach it.
        clock.advance(std::min(row.requestTimeoutMs, row.resourceTimeoutMs));
        ASSERT_TRUE(pumpUntil([&] { return state->done; })) << row.name;
        EXPECT_EQ(state->errorMessage(), QString::fromUtf8(row.message)) << row.name;
    }
}

}  // namespace
