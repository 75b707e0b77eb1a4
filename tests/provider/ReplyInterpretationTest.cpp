/*
 * Checks both directions of the two model protocols. Chat completions and Responses replies are
 * turned into one message shape with content, reasoning_content, had_reasoning and tool_calls, and
 * chat messages are turned into a Responses request body. Small builders make the server's JSON,
 * and failure() reduces a thrown error to its text so that faulty replies can be compared in one
 * line. No network is involved, as the functions are called directly on JSON values.
 */
#include "base/Errors.h"
#include "provider/ConnectionError.h"
#include "provider/ModelAPI.h"
#include "provider/NativeReasoningResponses.h"

#include <QJsonArray>
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Wraps a message as the single choice of a chat completion. The default finish is JSON null, not
// undefined, so a call without it still sends "finish_reason": null. Only an explicitly undefined
// value leaves the key out.
QJsonObject reply(const QJsonObject& message, const QJsonValue& finish = QJsonValue(), const QJsonObject& top = {})
{
    QJsonObject choice{{"message", message}};
    if (!finish.isUndefined())
        choice.insert("finish_reason", finish);
    // The top-level keys, such as model and service_tier, go in first, so "choices" would replace
    // a key of that name.
    QJsonObject out = top;
    out.insert("choices", QJsonArray{choice});
    return out;
}

// Runs fn and returns the text of the error it throws, or an empty string when it returns
// normally. Other exception types pass through and fail the test.
QString failure(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const ThinkingLengthLimit&) {
        // A fixed text stands for this type, so a test can tell it from the ordinary length error.
        // Its handler comes first so that the general one cannot take it.
        return QStringLiteral("thinking length limit");
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return {};
}

TEST(ChatReply, MessageAdjustsReasoningModelAndTier)
{
    // The message carries stale bookkeeping on purpose. The model at the top level must win over
    // "old", model_source must go, and "reasoning" must come out under the name reasoning_content.
    const QJsonObject fromReasoning =
        ModelAPI::message(reply({{"role", "assistant"}, {"content", "x"}, {"reasoning", "r"}, {"model_source", "cli"}, {"returned_model", "old"}},
                                "stop", {{"model", "m"}, {"service_tier", "priority"}}),
                          {});
    EXPECT_EQ(fromReasoning.value("reasoning_content"), "r");
    EXPECT_EQ(fromReasoning.value("had_reasoning"), true);
    EXPECT_EQ(fromReasoning.value("returned_model"), "m");
    EXPECT_EQ(fromReasoning.value("service_tier"), "priority");
    EXPECT_FALSE(fromReasoning.contains("model_source"));

    // With no model at the top level, the message's own returned_model is dropped rather than
    // believed. Empty reasoning counts as none, so its key goes too, while had_reasoning is still
    // written as false.
    const QJsonObject empty = ModelAPI::message(reply({{"content", "x"}, {"reasoning_content", ""}, {"returned_model", "old"}}), {});
    EXPECT_FALSE(empty.contains("reasoning_content"));
    EXPECT_FALSE(empty.contains("returned_model"));
    EXPECT_EQ(empty.value("had_reasoning"), false);
}

TEST(ChatReply, LengthStops)
{
    // A complete call, which turns a reply made of thinking into one that produced something.
    const QJsonObject call{{"id", "c"}, {"type", "function"}, {"function", QJsonObject{{"name", "f"}, {"arguments", "{}"}}}};
    // Stopped by length inside an unclosed think tag, with no answer: the limit was spent on
    // thinking. The next case says the same of reasoning in its own field.
    EXPECT_EQ(failure([&] { ModelAPI::message(reply({{"content", "<think>still going"}}, "length"), {}); }), "thinking length limit");
    EXPECT_EQ(failure([&] { ModelAPI::message(reply({{"content", ""}, {"reasoning_content", "r"}}, "length"), {}); }),
              "thinking length limit");
    // A tool call or visible text means more than thinking came out, so the ordinary output length
    // error is expected.
    EXPECT_EQ(failure([&] { ModelAPI::message(reply({{"content", "<think>x"}, {"tool_calls", QJsonArray{call}}}, "length"), {}); }),
              "本次生成达到模型的输出长度上限，回复中断。");
    EXPECT_EQ(failure([&] { ModelAPI::message(reply({{"content", "answer"}}, "length"), {}); }), "本次生成达到模型的输出长度上限，回复中断。");
    // An empty choices array is a format error, not an empty reply.
    EXPECT_EQ(failure([&] { ModelAPI::message(QJsonObject{{"choices", QJsonArray{}}}, {}); }), "接口返回的内容与 OpenAI 兼容格式不一致。");
}

TEST(ChatReply, OnlyThinking)
{
    // Blank reasoning does not count as thinking, and neither does a reply with nothing at all, as
    // the last case shows.
    EXPECT_FALSE(ModelAPI::onlyThinking("", QStringLiteral("   ")));
    EXPECT_TRUE(ModelAPI::onlyThinking("<think>x", std::nullopt));
    // Text after the closing tag is an answer, so separate reasoning no longer matters.
    EXPECT_FALSE(ModelAPI::onlyThinking("<think>x</think>answer", QStringLiteral("r")));
    EXPECT_FALSE(ModelAPI::onlyThinking("", std::nullopt));
}

TEST(ChatReply, RejectsStream)
{
    struct Row {
        const char* name;
        // Raw bytes, because a server may answer with plain text instead of JSON.
        QByteArray body;
        bool rejects;
    };
    // A named parameter outranks the wording: "param": "stream" rejects although the message says
    // nothing, and "temperature" does not although the message mentions stream. Without a
    // parameter, the text has to speak of streaming; "not supported" alone is too vague.
    const Row rows[] = {
        {"param stream with code", R"({"error":{"message":"whatever","param":"stream","code":"unsupported_parameter"}})", true},
        {"other param", R"({"error":{"message":"stream not supported","param":"temperature"}})", false},
        {"plain text in Chinese", "该接口不支持流式输出", true},
        {"no mention of streaming", R"({"error":{"message":"not supported"}})", false},
        {"top-level message", R"({"message":"stream must be false"})", true},
        {"error as text", R"({"error":"Streaming is disabled"})", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ModelAPI::rejectsStream(row.body), row.rejects) << row.name;
}

// A Responses reply around the given output items. The model is fixed, so tests can look for
// "gpt-x" as returned_model.
QJsonObject response(const QJsonArray& output, const QString& status = "completed")
{
    return {{"status", status}, {"output", output}, {"model", "gpt-x"}};
}

TEST(ResponsesReply, TurnsOutputItemsIntoTheReply)
{
    // One item of each kind. The second reasoning item has an empty summary, so its text has to
    // come from its content, and the two messages differ in phase.
    const QJsonArray output{
        QJsonObject{{"type", "reasoning"}, {"summary", QJsonArray{QJsonObject{{"text", "A"}}}}},
        QJsonObject{{"type", "reasoning"}, {"summary", QJsonArray{}}, {"content", QJsonArray{QJsonObject{{"text", "B"}}}}},
        QJsonObject{{"type", "message"}, {"role", "assistant"}, {"phase", "commentary"},
                    {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", "along the way"}}}}},
        QJsonObject{{"type", "message"}, {"role", "assistant"}, {"phase", "final_answer"},
                    {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", "Hi "}}, QJsonObject{{"type", "refusal"}, {"refusal", "no"}}}}},
        QJsonObject{{"type", "function_call"}, {"call_id", "c1"}, {"name", "f"}, {"arguments", "{\"a\": 1}"}},
    };
    QJsonObject r = response(output);
    r.insert("service_tier", "priority");
    const QJsonObject out = NativeReasoningResponses::message(r, {});
    // Only the final answer becomes content, its text and refusal parts joined with nothing
    // between: "Hi " and "no" give "Hi no". The commentary text is left out.
    EXPECT_EQ(out.value("content"), "Hi no");
    // Reasoning items are joined by a blank line, in output order.
    EXPECT_EQ(out.value("reasoning_content"), "A\n\nB");
    EXPECT_EQ(out.value("had_reasoning"), true);
    EXPECT_EQ(out.value("returned_model"), "gpt-x");
    EXPECT_EQ(out.value("service_tier"), "priority");
    // The output is also kept item for item, commentary included, which lets a later request send
    // it back in its native form.
    EXPECT_EQ(out.value("nativeResponseOutput").toArray(), output);
    // The chat form takes its id from call_id. The arguments stay the exact text received, space
    // included, and are not parsed and written anew.
    const QJsonObject call = out.value("tool_calls").toArray().first().toObject();
    EXPECT_EQ(call.value("id"), "c1");
    EXPECT_EQ(call.value("function").toObject().value("arguments"), "{\"a\": 1}");
}

TEST(ResponsesReply, Failures)
{
    struct Row {
        const char* name;
        QJsonObject response;
        // An empty text means that message() must not throw, since failure() returns an empty
        // string then.
        const char* error;
    };
    // A sound message. Both incomplete rows contain it, so it is the status and its reason that
    // make them fail, not missing output.
    const QJsonObject text{{"type", "message"}, {"role", "assistant"}, {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", "x"}}}}};
    // The reason picks the error for an incomplete reply: max_output_tokens gives the length text,
    // another reason the general one. A call marked in_progress fails even though its arguments
    // are whole, while a call without a status passes. A reasoning item without text is not a
    // reply.
    const Row rows[] = {
        {"incomplete by length",
         QJsonObject{{"status", "incomplete"}, {"incomplete_details", QJsonObject{{"reason", "max_output_tokens"}}}, {"output", QJsonArray{text}}},
         "本次生成达到模型的输出长度上限，回复中断。"},
        {"incomplete by filter",
         QJsonObject{{"status", "incomplete"}, {"incomplete_details", QJsonObject{{"reason", "content_filter"}}}, {"output", QJsonArray{text}}},
         "模型未能完成回复，请重试。"},
        {"call in progress", response({QJsonObject{{"type", "function_call"}, {"call_id", "c"}, {"name", "f"}, {"arguments", "{}"}, {"status", "in_progress"}}}),
         "模型返回的工具调用缺少完成状态、标识或名称。"},
        {"empty arguments", response({QJsonObject{{"type", "function_call"}, {"call_id", "c"}, {"name", "f"}, {"arguments", ""}}}),
         "模型结束回复时，工具参数仍不完整。"},
        {"cut arguments", response({QJsonObject{{"type", "function_call"}, {"call_id", "c"}, {"name", "f"}, {"arguments", "{\"a\":"}}}),
         "模型结束回复时，工具参数仍不完整。"},
        // Whole but no JSON object: the call answers the model, nothing was cut.
        {"list arguments", response({QJsonObject{{"type", "function_call"}, {"call_id", "c"}, {"name", "f"}, {"arguments", "[1]"}}}),
         ""},
        {"nothing", response({QJsonObject{{"type", "reasoning"}}}), "接口返回的内容与 OpenAI 兼容格式不一致。"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failure([&] { NativeReasoningResponses::message(row.response, {}); }), QString::fromUtf8(row.error)) << row.name;
}

TEST(ResponsesRequest, BodyFromChatMessagesAndTools)
{
    // Six messages become seven input items. System, user and tool give one each, the assistant
    // with two calls gives three, the empty native output gives none, and the other native output
    // gives one.
    const QJsonArray messages{
        QJsonObject{{"role", "system"}, {"content", "sys"}},
        QJsonObject{{"role", "user"}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "look"}},
                                                          QJsonObject{{"type", "image_url"}, {"image_url", QJsonObject{{"url", "data:x"}}}}}}},
        QJsonObject{{"role", "assistant"}, {"content", ""},
                    {"tool_calls", QJsonArray{QJsonObject{{"id", "1"}, {"function", QJsonObject{{"name", "a"}, {"arguments", "{}"}}}},
                                              QJsonObject{{"id", "2"}, {"function", QJsonObject{{"name", "b"}, {"arguments", "{}"}}}}}}},
        QJsonObject{{"role", "assistant"}, {"nativeResponseOutput", QJsonArray{}}, {"content", "dropped"}},
        QJsonObject{{"role", "assistant"}, {"nativeResponseOutput", QJsonArray{QJsonObject{{"type", "reasoning"}, {"created_by", "x"}}}}},
        QJsonObject{{"role", "tool"}, {"tool_call_id", "1"}, {"content", "ok"}},
    };
    const QJsonArray tools{QJsonObject{{"type", "function"}, {"function", QJsonObject{{"name", "a"}, {"parameters", QJsonObject{}}}}}};
    const QJsonObject body = NativeReasoningResponses::body("m", messages, tools, {{"reasoning_effort", "xhigh"}, {"enable_thinking", true}}, false);
    const QJsonArray input = body.value("input").toArray();
    // ASSERT, because the checks below index into the array.
    ASSERT_EQ(input.size(), 7);
    EXPECT_EQ(input[1].toObject().value("content").toArray()[1].toObject(),
              (QJsonObject{{"type", "input_image"}, {"image_url", "data:x"}, {"detail", "auto"}}));
    // The assistant's empty text is still sent as an item ahead of its two calls, which take
    // places 3 and 4.
    EXPECT_EQ(input[2].toObject(), (QJsonObject{{"role", "assistant"}, {"content", ""}}));
    EXPECT_EQ(input[3].toObject().value("type"), "function_call");
    // Native output goes back in place of the chat content, without created_by. An empty native
    // list likewise replaces its message, so "dropped" is not sent.
    EXPECT_EQ(input[5].toObject(), (QJsonObject{{"type", "reasoning"}}));
    EXPECT_EQ(input[6].toObject(), (QJsonObject{{"type", "function_call_output"}, {"call_id", "1"}, {"output", "ok"}}));
    // The nested function object is flattened into the tool itself, and strict is written out as
    // false.
    EXPECT_EQ(body.value("tools").toArray()[0].toObject(),
              (QJsonObject{{"type", "function"}, {"name", "a"}, {"parameters", QJsonObject{}}, {"strict", false}}));
    // The chat option reasoning_effort moves into the reasoning object with its value unchanged,
    // while enable_thinking is not passed on.
    EXPECT_EQ(body.value("reasoning").toObject(), (QJsonObject{{"effort", "xhigh"}, {"summary", "auto"}}));
    EXPECT_FALSE(body.contains("enable_thinking"));
    EXPECT_EQ(body.value("store"), false);
    EXPECT_EQ(NativeReasoningResponses::requestedPreferences({{"reasoning_effort", "xhigh"}}).effort, ReasoningEffort::maximum);
    // Without tools the key still holds an empty array; a missing key would compare as undefined
    // and fail here.
    EXPECT_EQ(NativeReasoningResponses::body("m", {}, {}, {}, true).value("tools"), QJsonArray());
    // An unknown kind of content part throws instead of being left out silently, so the user's
    // input never goes out incomplete unnoticed.
    EXPECT_THROW(NativeReasoningResponses::body("m", {QJsonObject{{"role", "user"}, {"content", QJsonArray{QJsonObject{{"type", "audio"}}}}}}, {}, {}, true),
                 ConnectionError);
}

}  // namespace
