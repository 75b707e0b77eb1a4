/*
 * Feeds hand-built streaming chunks to ChatCompletionStream and checks what it accumulates,
 * reports and rejects. Most tests build a payload with chunk() and, for tool calls, call(), pass
 * it to consume(), and then read either the running state, such as text(), or the reply put
 * together by message(). Order matters: the per-delta flags describe the latest chunk, and
 * message() judges tool arguments against the finish reason seen so far, so it is asked last.
 * Progress collects what the stream reports through its sink, and failureOf() turns a thrown
 * UserFacingError into its text so that it can be compared.
 */
#include "base/Clock.h"
#include "base/Errors.h"
#include "provider/ChatCompletionStream.h"
#include "provider/ConnectionError.h"
#include "provider/ReasoningPreferenceRejection.h"
#include "support/ChatChunk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Records the tool calls reported as being prepared.
struct Progress {
    QStringList calls;     // "id name" of each call that became the visible one
    QStringList preparing;  // "name bytes" of each preparing report
    // The lambda captures this, so the Progress must stay in place and outlive each consume() or
    // flushProgress() call that is given the sink.
    ProgressSink sink()
    {
        return [this](const ReplyProgress& progress) {
            // Both kinds are tested by type, so a report of another kind is ignored and adds
            // nothing to either list.
            if (const auto* call = progress.as<ReplyProgress::PreparingCall>())
                calls.append(call->id + QLatin1Char(' ') + call->name);
            if (const auto* p = progress.as<ReplyProgress::Preparing>())
                preparing.append(p->name + QLatin1Char(' ') + QString::number(p->bytes));
        };
    }
};

// An omitted finish is a JSON null, not an undefined value. The extra object is where tests pass
// the model and the service tier.
QString chunk(const QJsonObject& delta, const QJsonValue& finish = QJsonValue(), const QJsonObject& extra = {})
{
    return QString::fromUtf8(testsupport::chunk(delta, finish, extra));
}

// Builds one entry of a tool_calls array. The index is inserted after the fields are copied, so it
// wins over an index among them.
QJsonObject call(int index, const QJsonObject& fields, const QJsonObject& function = {})
{
    QJsonObject out = fields;
    out.insert("index", index);
    // Leaving the function key out, rather than sending an empty object, lets a test send an entry
    // with just an id.
    if (!function.isEmpty())
        out.insert("function", function);
    return out;
}

// Returns an empty string if consume() threw nothing. An exception that is not a UserFacingError
// passes through and fails the calling test.
QString failureOf(ChatCompletionStream& stream, const QString& payload)
{
    try {
        stream.consume(payload);
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return {};
}

TEST(ChatCompletionStream, ReasoningFieldsOfEachDialect)
{
    struct Row {
        const char* name;
        QJsonObject delta;
        // nullopt means the delta has no reasoning, which differs from a fragment made of blanks
        // only.
        std::optional<QString> fragment;
    };
    // An empty string does not count as a fragment, so the search goes on to the next field. A
    // reasoning_details list is joined from the text or summary of its entries: f, g and an empty
    // text give fg.
    const Row rows[] = {
        {"reasoning_content", {{"reasoning_content", "a"}}, QStringLiteral("a")},
        {"empty reasoning_content falls to reasoning", {{"reasoning_content", ""}, {"reasoning", "b"}}, QStringLiteral("b")},
        {"thought", {{"thought", "c"}}, QStringLiteral("c")},
        {"thinking text", {{"thinking", "d"}}, QStringLiteral("d")},
        {"thinking object with text", {{"thinking", QJsonObject{{"text", "e"}}}}, QStringLiteral("e")},
        {"reasoning_details",
         {{"reasoning_details", QJsonArray{QJsonObject{{"text", "f"}}, QJsonObject{{"summary", "g"}}, QJsonObject{{"text", ""}}}}},
         QStringLiteral("fg")},
        {"spaces count", {{"reasoning", "  "}}, QStringLiteral("  ")},
        {"none", {{"content", "x"}}, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ChatCompletionStream::extractReasoningFragment(row.delta), row.fragment) << row.name;
}

TEST(ChatCompletionStream, AccumulatesTextReasoningModelAndTier)
{
    ChatCompletionStream stream({});
    stream.consume(chunk({{"reasoning_content", "think "}}, {}, {{"model", "m-1"}, {"service_tier", "default"}}));
    EXPECT_TRUE(stream.receivedReasoningDelta());
    stream.consume(chunk({{"content", "Hel"}}, {}, {{"model", ""}}));
    // The flag speaks only for the chunk just consumed, so a delta with text alone resets it
    // although "think " has already been collected.
    EXPECT_FALSE(stream.receivedReasoningDelta());
    // An empty choices array is accepted, unlike a missing choices key, which MalformedChunks
    // shows to be an error.
    stream.consume(R"({"choices":[]})");
    // The choice has index 1, so its text stays out of the reply, yet the model beside it still
    // replaces m-1.
    stream.consume(R"({"choices":[{"index":1,"delta":{"content":"ignored"}}],"model":"m-2"})");
    stream.consume(chunk({{"content", "lo"}}, "stop"));
    const QJsonObject reply = stream.message();
    EXPECT_EQ(reply.value("content"), "Hello");
    EXPECT_EQ(reply.value("reasoning_content"), "think ");
    EXPECT_EQ(reply.value("had_reasoning"), true);
    EXPECT_EQ(reply.value("returned_model"), "m-2");
    EXPECT_EQ(reply.value("service_tier"), "default");
    // Without tool calls the key is absent, not present with an empty array.
    EXPECT_FALSE(reply.contains("tool_calls"));
}

// Text alone takes a short path; a delta that carries text beside reasoning
// or tool calls must still give all of them.
TEST(ChatCompletionStream, TextBesideReasoningOrToolCallsInOneDelta)
{
    struct Row {
        const char* name;
        QJsonObject delta;
        QString text;
        std::optional<QString> reasoning;
        // Expected twice: from deltaHadToolCalls() after the delta, and as one call in the
        // finished reply.
        bool toolCalls;
    };
    const QJsonArray calls{call(0, {{"id", "c1"}}, {{"name", "f"}, {"arguments", "{}"}})};
    const Row rows[] = {
        {"text", {{"content", "A"}}, "A", std::nullopt, false},
        {"role and text", {{"role", "assistant"}, {"content", "A"}}, "A", std::nullopt, false},
        {"role alone", {{"role", "assistant"}}, "", std::nullopt, false},
        {"role, text and reasoning", {{"role", "assistant"}, {"content", "A"}, {"reasoning_content", "r"}}, "A", "r", false},
        {"text and reasoning", {{"content", "A"}, {"reasoning", "r"}}, "A", "r", false},
        {"null text and a thinking object", {{"content", QJsonValue()}, {"thinking", QJsonObject{{"text", "t"}}}}, "", "t", false},
        {"role, text and tool calls", {{"role", "assistant"}, {"content", "A"}, {"tool_calls", calls}}, "A", std::nullopt, true},
        {"text and reasoning details", {{"content", "A"}, {"reasoning_details", QJsonArray{QJsonObject{{"text", "d"}}}}}, "A", "d",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new stream for each row keeps the text and reasoning of one row out of the next.
        ChatCompletionStream stream({});
        stream.consume(chunk(row.delta));
        EXPECT_EQ(stream.text(), row.text);
        EXPECT_EQ(stream.reasoning(), row.reasoning);
        EXPECT_EQ(stream.receivedReasoningDelta(), row.reasoning.has_value());
        EXPECT_EQ(stream.deltaHadToolCalls(), row.toolCalls);
        // The finish reason comes in a chunk of its own, after the checks above, because another
        // consume() replaces the per-delta state they read.
        stream.consume(chunk({}, row.toolCalls ? "tool_calls" : "stop"));
        const QJsonObject reply = stream.message();
        // A stream that got only a role or only reasoning still gives a reply, with an empty
        // content string.
        EXPECT_EQ(reply.value("content"), row.text);
        // toArray() on a missing key gives an empty array, so size 0 also holds for a reply
        // without tool_calls.
        EXPECT_EQ(reply.value("tool_calls").toArray().size(), row.toolCalls ? 1 : 0);
    }
}

TEST(ChatCompletionStream, ToolCallDeltasJoinIdsAndRestartDraftsOnNameChange)
{
    ManualClock clock;  // the draft throttle sees no time pass
    Progress progress;
    const ProgressSink sink = progress.sink();
    ChatCompletionStream stream({});
    // Ids, names and arguments arrive in pieces for the same index. The arguments {"pa, th": and
    // "a"} join to {"path":"a"}, which is 12 bytes, and the id pieces join to call_ab.
    stream.consume(chunk({{"tool_calls", QJsonArray{call(0, {{"id", "call_"}}, {{"name", "read"}, {"arguments", "{\"pa"}})}}}), sink);
    stream.consume(chunk({{"tool_calls", QJsonArray{call(0, {{"id", "ab"}}, {{"arguments", "th\":"}})}}}), sink);
    // A name piece starts a new draft, fed the whole arguments so far.
    stream.consume(chunk({{"tool_calls", QJsonArray{call(0, {}, {{"name", "_file"}, {"arguments", "\"a\"}"}})}}}), sink);
    // The same whole id in every delta stays once.
    stream.consume(chunk({{"tool_calls", QJsonArray{call(127, {{"id", "last"}}, {{"name", "x"}, {"arguments", ""}})}}}), sink);
    stream.consume(chunk({{"tool_calls", QJsonArray{call(127, {{"id", "last"}}, {{"arguments", "{}"}})}}}), sink);
    stream.consume(chunk({}, "tool_calls"), sink);

    // The first report uses what was known at that moment, so it shows the partial id call_ and
    // the partial name read.
    EXPECT_EQ(progress.calls.first(), "call_ read");
    EXPECT_EQ(progress.calls.last(), "last x");
    // The restarted draft carries the new name and all 12 argument bytes.
    EXPECT_TRUE(progress.preparing.contains("read_file 12")) << progress.preparing.join(", ").toStdString();
    // Cleared so that the comparison below sees only what the flush itself reports.
    progress.preparing.clear();
    // The flush shows what the throttle held back, and nothing twice.
    stream.flushProgress(sink);
    // Call x got an empty string and then {}, so its 2 bytes were held back while the clock stood
    // still. read_file is not repeated because its 12 bytes had already been reported.
    EXPECT_EQ(progress.preparing, QStringList{"x 2"});

    const QJsonArray calls = stream.message().value("tool_calls").toArray();
    // Indexes 0 and 127 give two neighbouring entries in the reply; the gap between them is not
    // filled.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].toObject().value("id"), "call_ab");
    EXPECT_EQ(calls[0].toObject().value("function").toObject().value("name"), "read_file");
    EXPECT_EQ(calls[0].toObject().value("function").toObject().value("arguments"), "{\"path\":\"a\"}");
    EXPECT_EQ(calls[1].toObject().value("function").toObject().value("arguments"), "{}");
    EXPECT_EQ(calls[1].toObject().value("id"), "last");
}

TEST(ChatCompletionStream, ToolIndexesOutsideZeroTo127Fail)
{
    // These are the nearest values outside the range; its upper end, 127, is accepted in the test
    // above.
    for (int index : {128, -1}) {
        ChatCompletionStream stream({});
        EXPECT_EQ(failureOf(stream, chunk({{"tool_calls", QJsonArray{call(index, {{"id", "a"}})}}})), "流式工具调用缺少有效的序号。")
            << index;
    }
}

TEST(ChatCompletionStream, ArgumentChecksDependOnTheFinishReason)
{
    struct Row {
        const char* name;
        QList<QPair<QString, QString>> calls;  // id, arguments
        QJsonValue finish;
        const char* error;  // nullptr: succeeds
    };
    // Cut arguments fail when they belong to the only call: {"x": at stop is an error alone but
    // passes beside a second call. Empty arguments pass once the finish reason is tool_calls, but
    // not while it is null.
    const Row rows[] = {
        {"one empty call finished", {{"a", ""}}, "tool_calls", nullptr},
        {"one empty call unfinished", {{"a", ""}}, QJsonValue(), "模型结束回复时，工具参数仍不完整。"},
        {"two calls unchecked at stop", {{"a", "{\"x\":"}, {"b", "{}"}}, "stop", nullptr},
        {"one cut call at stop", {{"a", "{\"x\":"}}, "stop", "模型结束回复时，工具参数仍不完整。"},
        {"one cut string at stop", {{"a", "{\"x\":\"ab"}}, "stop", "模型结束回复时，工具参数仍不完整。"},
        // Whole but no JSON object: the call answers the model, nothing was cut.
        {"one call of plain words at stop", {{"a", "write the file"}}, "stop", nullptr},
        {"one call of a list at stop", {{"a", "[1]"}}, "tool_calls", nullptr},
        {"one call with words after its object", {{"a", "{\"x\":1} done"}}, "tool_calls", nullptr},
        {"no id", {{"", "{}"}}, "tool_calls", "模型返回的工具调用缺少标识或名称。"},
        {"length", {{"a", "{}"}}, "length", "本次生成达到模型的输出长度上限，回复中断。"},
        {"content filter", {{"a", "{}"}}, "content_filter", "模型服务已停止生成这条回复。"},
    };
    for (const auto& row : rows) {
        ChatCompletionStream stream({});
        int index = 0;
        for (const auto& [id, arguments] : row.calls) {
            QJsonObject fields;
            // An empty id leaves the key out, so the stream meets a missing id rather than an
            // empty one.
            if (!id.isEmpty())
                fields.insert("id", id);
            // Each call takes the next index, because a repeated index would add to the earlier
            // call instead of starting a new one.
            stream.consume(chunk({{"tool_calls", QJsonArray{call(index++, fields, {{"name", "f"}, {"arguments", arguments}})}}}));
        }
        // QJsonValue() is null and not undefined, so the unfinished row sends this chunk too, with
        // a null finish reason.
        if (!row.finish.isUndefined())
            stream.consume(chunk({}, row.finish));
        QString error;
        // Only message() is inside the try. Errors for length and content_filter must therefore
        // come when the reply is put together; one thrown by consume() would end the test.
        try {
            stream.message();
        } catch (const UserFacingError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, row.error ? QString::fromUtf8(row.error) : QString()) << row.name;
    }
}

TEST(ChatCompletionStream, MalformedChunks)
{
    // One stream takes all three bad payloads, so a failure must leave it able to judge the next
    // one.
    ChatCompletionStream stream({});
    EXPECT_EQ(failureOf(stream, "not json"), "模型返回了无效的流式数据。");
    EXPECT_EQ(failureOf(stream, R"({"model":"m"})"), "模型流式回复缺少 choices。");
    const QString longMessage(1000, QLatin1Char('x'));
    // The 1000 characters of the error text are cut to 400 and follow a fixed prefix.
    EXPECT_EQ(failureOf(stream, QString::fromUtf8(QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", longMessage}}}}).toJson())),
              QStringLiteral("模型中断了回复。") + QString(400, QLatin1Char('x')));
    // consume() accepts a chunk with usage and no choices, but a stream that got nothing else has
    // no reply, so message() throws.
    ChatCompletionStream usageOnly({});
    usageOnly.consume(R"({"choices":[],"usage":{}})");
    EXPECT_THROW(usageOnly.message(), WorkspaceError);
}

TEST(ChatCompletionStream, RefusedReasoningInAChunk)
{
    // The stream is given the preferences of the request, so an error chunk that names
    // reasoning_effort can surface as a rejection of them instead of a general failure.
    ChatCompletionStream stream(ReasoningPreferences{ReasoningEffort::high});
    try {
        stream.consume(R"({"error":{"message":"reasoning_effort is not supported"}})");
        FAIL();
    } catch (const ReasoningPreferenceRejection& rejection) {
        EXPECT_FALSE(rejection.permitsAutomaticFallback());
    }
}

}  // namespace
