/*
 * Feeds hand-written protocol messages to a CLIReply, one engine at a time, and checks both the
 * packets it answers with and the state it builds up. A Feed owns the reply and hands it callbacks
 * that append to lists, so a test can compare the finished text with what was streamed. The
 * JSON-RPC tests go through rpc(), and the order of their messages matters because the reply keeps
 * its step, thread and item state between calls. The stream tests go through consume(), one JSON
 * line per call.
 */
#include "base/Errors.h"
#include "engines/CLIReply.h"
#include "provider/ConnectionError.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QString line(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Tests read results in two places: the reply's own fields hold the accumulated state, while these
// lists hold what the callbacks received, in order. The callbacks capture this, so they are valid
// only as long as the Feed stays where it is.
struct Feed {
    CLIReply reply;
    QStringList texts;
    QStringList reasoning;
    QStringList narration;

    explicit Feed(OfficialCLIEngine engine) : reply(engine, {}) {}

    // The model, folder and prompt are fixed here, so tests can look for "m1", "/tmp/turn" and
    // "PROMPT" in the outgoing packets. Only the effort varies.
    CLIExchange rpc(const QJsonObject& object, ReasoningEffort effort = ReasoningEffort::automatic)
    {
        return reply.rpc(line(object), "m1", effort, "/tmp/turn", "PROMPT", sink(), [this](const QString& t) { texts << t; });
    }
    // The text callback receives the whole answer so far, not the new piece: "Hel" then "lo"
    // leaves {"Hel", "Hello"} in texts.
    void consume(const QString& text) { reply.consume(text, sink(), [this](const QString& t) { texts << t; }); }
    ProgressSink sink()
    {
        // get_if gives null for the alternative that is not held, so progress of other kinds
        // passes through without being recorded.
        return [this](const ReplyProgress& p) {
            if (const auto* r = std::get_if<ReplyProgress::Reasoning>(&p.value()))
                reasoning << r->text;
            if (const auto* n = std::get_if<ReplyProgress::Narration>(&p.value()))
                narration << n->text;
        };
    }
};

// One exchange can carry several packets separated by newlines. An index past the end gives empty
// bytes and so an empty object, which makes a missing packet a failed comparison instead of a
// crash.
QJsonObject packetOf(const QByteArray& bytes, int index = 0)
{
    return QJsonDocument::fromJson(bytes.split('\n').value(index)).object();
}

}  // namespace

TEST(AppServerDialogue, CodexTurn)
{
    Feed feed(OfficialCLIEngine::codex);
    // The answer to request 1 triggers two packets at once: the "initialized" notification and
    // then the request that starts the thread.
    const CLIExchange first = feed.rpc({{"id", 1}, {"result", QJsonObject()}});
    EXPECT_EQ(packetOf(first.data, 0).value("method"), "initialized");
    EXPECT_EQ(packetOf(first.data, 1).value("method"), "thread/start");
    EXPECT_EQ(packetOf(first.data, 1).value("params").toObject().value("cwd"), "/tmp/turn");
    // Notifications before the thread exists are dropped.
    feed.rpc({{"method", "item/agentMessage/delta"}, {"params", QJsonObject{{"delta", "early"}}}});
    // This result supplies the thread id "t1" and the model "gpt-x" that is reported at the end.
    // The highest effort goes out under the engine's own word, "xhigh".
    const CLIExchange second = feed.rpc({{"id", 2}, {"result", QJsonObject{{"thread", QJsonObject{{"id", "t1"}}}, {"model", "gpt-x"}}}},
                                        ReasoningEffort::maximum);
    const QJsonObject turn = packetOf(second.data).value("params").toObject();
    EXPECT_EQ(turn.value("effort"), "xhigh");
    EXPECT_EQ(turn.value("summary"), "auto");
    EXPECT_EQ(turn.value("input").toArray()[0].toObject().value("text"), "PROMPT");
    // The answer to request 3 only acknowledges the turn. The dialogue is done when turn/completed
    // arrives.
    EXPECT_FALSE(feed.rpc({{"id", 3}, {"result", QJsonObject()}}).done);
    // Deltas without an item id, then the completed message: no duplicate.
    feed.rpc({{"method", "item/agentMessage/delta"}, {"params", QJsonObject{{"delta", "Hi"}}}});
    feed.rpc({{"method", "item/completed"}, {"params", QJsonObject{{"item", QJsonObject{{"type", "agentMessage"}, {"text", "Hi"}}}}}});
    // The commentary phase is announced when the item starts, so the later delta for item "c" can
    // be sent to narration by its id and stays out of the reply text.
    feed.rpc({{"method", "item/started"}, {"params", QJsonObject{{"item", QJsonObject{{"type", "agentMessage"}, {"id", "c"}, {"phase", "commentary"}}}}}});
    feed.rpc({{"method", "item/agentMessage/delta"}, {"params", QJsonObject{{"itemId", "c"}, {"delta", "Looking"}}}});
    // The thread id "old" is not "t1", so this delta must leave no trace in the text.
    feed.rpc({{"method", "item/agentMessage/delta"}, {"params", QJsonObject{{"threadId", "old"}, {"delta", "stale"}}}});
    // No delta came for "m2", so its completed text is appended in full: "Hi" + "!" gives "Hi!".
    feed.rpc({{"method", "item/completed"}, {"params", QJsonObject{{"item", QJsonObject{{"type", "agentMessage"}, {"id", "m2"}, {"text", "!"}}}}}});
    feed.rpc({{"method", "item/reasoning/summaryTextDelta"}, {"params", QJsonObject{{"delta", "R"}}}});
    // Reasoning was already streamed as "R", so the summary in the completed item is not added to
    // it.
    feed.rpc({{"method", "item/completed"}, {"params", QJsonObject{{"item", QJsonObject{{"type", "reasoning"}, {"summary", QJsonArray{"other"}}}}}}});
    EXPECT_TRUE(feed.rpc({{"method", "turn/completed"}, {"params", QJsonObject{{"turn", QJsonObject()}}}}).done);
    EXPECT_EQ(feed.reply.text, "Hi!");
    EXPECT_EQ(feed.reply.summary, "R");
    EXPECT_EQ(feed.narration, QStringList{"Looking"});
    EXPECT_EQ(feed.reply.reportedModel, "gpt-x");
}

TEST(AppServerDialogue, RefusalsAndFailures)
{
    // The id must come back with its value and JSON type unchanged. Zero shows that a present id
    // is not mistaken for a missing one, and "abc" that ids need not be numbers.
    for (const QJsonValue& id : {QJsonValue(0), QJsonValue("abc")}) {
        Feed feed(OfficialCLIEngine::kimi);
        // A message with both an id and a method is a request from the engine, not an answer to
        // one of ours, and it is refused with a "cancelled" outcome.
        const CLIExchange answer = feed.rpc({{"id", id}, {"method", "session/request_permission"}});
        EXPECT_TRUE(answer.denied);
        EXPECT_EQ(packetOf(answer.data).value("id"), id);
        EXPECT_EQ(packetOf(answer.data).value("result").toObject().value("outcome").toObject().value("outcome"), "cancelled");
    }
    Feed wrong(OfficialCLIEngine::codex);
    // Setting the step by hand skips the opening exchange. A result with id 7 does not answer the
    // request expected at step 3 and ends the dialogue with an error.
    wrong.reply.rpcStep = 3;
    EXPECT_THROW(wrong.rpc({{"id", 7}, {"result", QJsonObject()}}), ConnectionError);
    Feed failing(OfficialCLIEngine::grok);
    // The exception is caught here rather than with EXPECT_THROW because its message is checked
    // too; ADD_FAILURE marks the case where nothing is thrown.
    try {
        failing.rpc({{"id", 1}, {"error", QJsonObject{{"message", QString(1000, 'x')}}}});
        ADD_FAILURE();
    } catch (const WorkspaceError& error) {
        // The engine's own error text is cut to 300 characters after the prefix, so the 1000 sent
        // here do not all reach the user.
        EXPECT_EQ(error.message(), "Grok CLI 协议请求 1 失败。" + QString(300, 'x'));
    }
    Feed status(OfficialCLIEngine::codex);
    // A thread must exist first, since notifications that come before it are dropped and the
    // failed status would go unseen.
    status.reply.threadID = "t";
    try {
        status.rpc({{"method", "turn/completed"}, {"params", QJsonObject{{"turn", QJsonObject{{"status", "failed"}}}}}});
        ADD_FAILURE();
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), "Codex 未完成此轮请求。请检查登录状态、模型与额度。");
    }
}

TEST(AgentClientDialogue, ModelSwitchByEngine)
{
    // Each engine treats the session's current model differently: antigravity sets the model even
    // when it already matches, kimi only when it differs, and grok goes straight to the prompt.
    // After kimi's switch from "other", no reported model is left, because the one the session
    // named no longer applies.
    struct Row {
        OfficialCLIEngine engine;
        const char* current;
        bool switches;
        std::optional<QString> reported;
    } rows[] = {
        {OfficialCLIEngine::antigravity, "m1", true, "m1"},
        {OfficialCLIEngine::kimi, "m1", false, "m1"},
        {OfficialCLIEngine::kimi, "other", true, std::nullopt},
        {OfficialCLIEngine::grok, "other", false, "other"},
    };
    for (const Row& row : rows) {
        Feed feed(row.engine);
        EXPECT_EQ(packetOf(feed.rpc({{"id", 1}, {"result", QJsonObject()}}).data).value("method"), "session/new");
        const CLIExchange next =
            feed.rpc({{"id", 2}, {"result", QJsonObject{{"sessionId", "s"}, {"models", QJsonObject{{"currentModelId", row.current}}}}}});
        EXPECT_EQ(packetOf(next.data).value("method"), row.switches ? "session/set_model" : "session/prompt");
        // Setting the model is request 4 and the prompt is request 3, so ids do not rise in
        // sending order. The prompt goes out only after the switch is answered.
        if (row.switches)
            EXPECT_EQ(packetOf(feed.rpc({{"id", 4}, {"result", QJsonObject()}}).data).value("method"), "session/prompt");
        feed.rpc({{"method", "session/update"}, {"params", QJsonObject{{"update", QJsonObject{{"sessionUpdate", "agent_message_chunk"}, {"content", QJsonObject{{"text", "A"}}}}}}}});
        // The result of request 3 ends the turn. A thought token count of 0 must not count as
        // reasoning, even though the field is present.
        EXPECT_TRUE(feed.rpc({{"id", 3}, {"result", QJsonObject{{"usage", QJsonObject{{"thoughtTokens", 0}}}}}}).done);
        EXPECT_EQ(feed.reply.reportedModel, row.reported);
        EXPECT_FALSE(feed.reply.hadReasoning);
        EXPECT_EQ(feed.reply.text, "A");
    }
    Feed stopped(OfficialCLIEngine::grok);
    // At step 3 the result of the prompt is due, but a stop reason of "max_tokens" makes it an
    // error instead of a finished answer.
    stopped.reply.rpcStep = 3;
    EXPECT_THROW(stopped.rpc({{"id", 3}, {"result", QJsonObject{{"stopReason", "max_tokens"}}}}), ConnectionError);
}

TEST(SessionDialogue, MuseTurn)
{
    Feed feed(OfficialCLIEngine::muse);
    const CLIExchange first = feed.rpc({{"id", 1}, {"result", QJsonObject()}});
    EXPECT_EQ(packetOf(first.data, 1).value("params").toObject().value("modelId"), "m1");
    const CLIExchange second = feed.rpc({{"id", 2}, {"result", QJsonObject{{"session", QJsonObject{{"sessionId", "s"}, {"modelId", "mm"}}}}}});
    // rpc() defaults to automatic effort, and then the field is left out altogether so that no
    // value is forced on the engine.
    EXPECT_FALSE(packetOf(second.data).value("params").toObject().contains("reasoningEffort"));
    feed.rpc({{"id", 3}, {"result", QJsonObject()}});
    // Registering "r" as reasoning is what sends its next delta to the summary, since that delta
    // names only the item id.
    feed.rpc({{"method", "item/started"}, {"params", QJsonObject{{"item", QJsonObject{{"id", "r"}, {"kind", "reasoning"}}}}}});
    feed.rpc({{"method", "item/delta"}, {"params", QJsonObject{{"itemId", "r"}, {"delta", "think"}}}});
    // Item "u" was never started, so here the field name alone marks the text as summary: "think"
    // + "+" gives "think+".
    feed.rpc({{"method", "item/delta"}, {"params", QJsonObject{{"itemId", "u"}, {"field", "summaryText"}, {"delta", "+"}}}});
    // An unknown item without a field counts as answer text. Its completed item repeats "Hey",
    // which must not be added twice.
    feed.rpc({{"method", "item/delta"}, {"params", QJsonObject{{"itemId", "a"}, {"delta", "Hey"}}}});
    feed.rpc({{"method", "item/completed"}, {"params", QJsonObject{{"item", QJsonObject{{"id", "a"}, {"kind", "agentMessage"}, {"text", "Hey"}}}}}});
    // The session is "s", so a delta for "other" is ignored even though its item id is known.
    feed.rpc({{"method", "item/delta"}, {"params", QJsonObject{{"sessionId", "other"}, {"itemId", "a"}, {"delta", "x"}}}});
    EXPECT_TRUE(feed.rpc({{"method", "turn/completed"}, {"params", QJsonObject{{"terminal", "completed"}}}}).done);
    EXPECT_EQ(feed.reply.text, "Hey");
    EXPECT_EQ(feed.reply.summary, "think+");
    EXPECT_EQ(feed.reply.reportedModel, "mm");

    Feed request(OfficialCLIEngine::muse);
    // Here a request from the engine is refused with a JSON-RPC error; -32601 is the standard code
    // for a method that is not found.
    const CLIExchange refused = request.rpc({{"id", 5}, {"method", "x"}});
    EXPECT_TRUE(refused.denied);
    EXPECT_EQ(packetOf(refused.data).value("error").toObject().value("code"), -32601);
    Feed unfinished(OfficialCLIEngine::muse);
    try {
        // Without a "completed" terminal value the end of the turn counts as a failure, not as an
        // empty answer.
        unfinished.rpc({{"method", "turn/completed"}, {"params", QJsonObject()}});
        ADD_FAILURE();
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), "Muse Code 未能完成本轮请求。");
    }
}

TEST(StreamJsonReader, ClaudeAndGeminiEvents)
{
    Feed claude(OfficialCLIEngine::claude);
    // A line that is not JSON is skipped, so start-up output does not break the stream.
    claude.consume("Welcome banner");
    claude.consume(R"({"type":"system","model":"sys-model"})");
    EXPECT_EQ(claude.reply.reportedModel, "sys-model");
    claude.consume(R"({"type":"stream_event","event":{"delta":{"type":"thinking_delta","thinking":"T"}}})");
    claude.consume(R"({"type":"stream_event","event":{"delta":{"type":"text_delta","text":"Hel"}}})");
    claude.consume(R"({"type":"stream_event","event":{"delta":{"type":"text_delta","text":"lo"}}})");
    // The full message follows the streamed pieces. Its text "Other" and thinking "X" are ignored
    // because deltas already filled both, yet its model replaces "sys-model".
    claude.consume(R"({"type":"assistant","message":{"model":"final","content":[{"type":"thinking","thinking":"X"},{"type":"text","text":"Other"}]}})");
    claude.consume(R"({"type":"result","subtype":"success"})");
    EXPECT_EQ(claude.reply.text, "Hello");
    EXPECT_EQ(claude.reply.summary, "T");
    EXPECT_EQ(claude.reply.reportedModel, "final");
    EXPECT_TRUE(claude.reply.completed);
    EXPECT_EQ(claude.texts, (QStringList{"Hel", "Hello"}));
    // The subtype decides on its own: is_error is false here and the result is still rejected.
    EXPECT_THROW(claude.consume(R"({"type":"result","subtype":"error_max_turns","is_error":false})"), ConnectionError);
    EXPECT_THROW(claude.consume(R"({"type":"assistant","message":{"content":[{"type":"tool_use"}]}})"), ConnectionError);

    Feed gemini(OfficialCLIEngine::gemini);
    // A message without the delta flag replaces the text, and one with it appends: "old", then
    // "new", then "new!". Thought content goes to the summary instead.
    gemini.consume(R"({"type":"message","role":"assistant","content":"old"})");
    gemini.consume(R"({"type":"message","role":"assistant","content":"new"})");
    gemini.consume(R"({"type":"message","role":"assistant","content":"!","delta":true})");
    gemini.consume(R"({"type":"message","role":"assistant","thought":true,"content":"hm"})");
    EXPECT_EQ(gemini.reply.text, "new!");
    EXPECT_EQ(gemini.reply.summary, "hm");
    EXPECT_THROW(gemini.consume(R"({"type":"tool_use"})"), ConnectionError);
    EXPECT_THROW(gemini.consume(R"({"type":"result","status":"error"})"), ConnectionError);
    // Codex speaks JSON-RPC, so the line reader has no branch for it and throws instead of
    // ignoring the event.
    Feed other(OfficialCLIEngine::codex);
    EXPECT_THROW(other.consume(R"({"type":"message"})"), ConnectionError);
}
