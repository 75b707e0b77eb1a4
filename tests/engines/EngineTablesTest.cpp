#include "base/CredentialMask.h"
#include "base/Errors.h"
#include "engines/CLIReply.h"
#include "engines/EngineCommandLine.h"
#include "engines/EngineTable.h"
#include "engines/TranscriptPrompt.h"
#include "provider/ConnectionError.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QJsonArray tools(const QStringList& names)
{
    QJsonArray list;
    for (const QString& name : names)
        list.append(QJsonObject{{"type", "function"}, {"function", QJsonObject{{"name", name}, {"parameters", QJsonObject()}}}});
    return list;
}

}  // namespace

TEST(EngineTable, Addresses)
{
    struct Row {
        const char* text;
        std::optional<OfficialCLIEngine> engine;
    } rows[] = {
        {" TAMSEL-CLI://CoDeX\n", OfficialCLIEngine::codex},
        {"tamsel-cli://codex/", std::nullopt},
        {"tamsel-cli://", std::nullopt},
        {"tamsel-cli://agy", std::nullopt},
        {"x tamsel-cli://codex", std::nullopt},
        {"tamsel-cli://antigravity", OfficialCLIEngine::antigravity},
    };
    for (const Row& row : rows)
        EXPECT_EQ(officialengine::fromAddress(row.text), row.engine) << row.text;
    for (OfficialCLIEngine engine : officialengine::allCases()) {
        EXPECT_EQ(officialengine::fromAddress(officialengine::address(engine)), engine);
        EXPECT_EQ(enginetable::binaryName(engine) == officialengine::rawName(engine), engine != OfficialCLIEngine::antigravity);
    }
}

TEST(EngineCommandLine, ModelIds)
{
    struct Row {
        QString model;
        bool valid;
    } rows[] = {
        {QString(181, 'a'), true},       {QString(182, 'a'), false},   {"-model", false},  {".model", false},
        {"vendor/model:tag", true},      {"gpt 5", false},            {"a\"b", false},    {"", false},
        {"a", true},                     {"claude-opus-4.5_x", true},  {"模型", false},
    };
    QTemporaryDir folder;
    for (const Row& row : rows) {
        EXPECT_EQ(enginecommand::validModel(row.model), row.valid) << row.model.toStdString();
        if (!row.valid) {
            try {
                enginecommand::arguments(OfficialCLIEngine::gemini, row.model, ReasoningEffort::high, folder.path());
                ADD_FAILURE() << "accepted " << row.model.toStdString();
            } catch (const WorkspaceError& error) {
                EXPECT_EQ(error.message(), "本机引擎的模型 ID 无效。");
            }
        }
    }
    EXPECT_FALSE(QFile::exists(folder.filePath("tamsel-read-only.toml")));
}

TEST(EngineCommandLine, ArgumentLists)
{
    QTemporaryDir folder;
    const QString policy = folder.filePath("tamsel-read-only.toml");
    struct Row {
        OfficialCLIEngine engine;
        ReasoningEffort effort;
        QStringList expected;
    } rows[] = {
        {OfficialCLIEngine::codex, ReasoningEffort::maximum,
         {"app-server", "-c", "mcp_servers={}", "-c", "plugins={}", "-c", "approval_policy=\"never\"", "-c", "web_search=\"disabled\"", "-c",
          "features.shell_tool=false", "-c", "model_reasoning_summary=\"auto\""}},
        {OfficialCLIEngine::claude, ReasoningEffort::automatic,
         {"-p", "--model", "m1", "--output-format", "stream-json", "--verbose", "--include-partial-messages", "--no-session-persistence",
          "--disable-slash-commands", "--strict-mcp-config", "--permission-mode", "dontAsk", "--settings", "{\"disableAllHooks\":true}",
          "--tools", ""}},
        {OfficialCLIEngine::claude, ReasoningEffort::maximum,
         {"-p", "--model", "m1", "--output-format", "stream-json", "--verbose", "--include-partial-messages", "--no-session-persistence",
          "--disable-slash-commands", "--strict-mcp-config", "--permission-mode", "dontAsk", "--settings", "{\"disableAllHooks\":true}",
          "--tools", "", "--effort", "xhigh"}},
        {OfficialCLIEngine::antigravity, ReasoningEffort::low, {"acp", "--sandbox"}},
        {OfficialCLIEngine::gemini, ReasoningEffort::high,
         {"-m", "m1", "--approval-mode", "plan", "--admin-policy", policy, "--extensions", "none", "--output-format", "stream-json", "-p",
          "Respond to the Tamsel transcript provided via stdin."}},
        {OfficialCLIEngine::grok, ReasoningEffort::high, {"-m", "m1", "agent", "stdio"}},
        {OfficialCLIEngine::muse, ReasoningEffort::high, {"serve"}},
        {OfficialCLIEngine::qwen, ReasoningEffort::medium,
         {"-m", "m1", "--approval-mode", "plan", "--output-format", "stream-json", "-p", "Respond to the Tamsel transcript provided via stdin."}},
        {OfficialCLIEngine::kimi, ReasoningEffort::automatic, {"acp"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(enginecommand::arguments(row.engine, "m1", row.effort, folder.path()), row.expected) << officialengine::rawName(row.engine).toStdString();
    QFile file(policy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[[rule]]\ntoolName = \"*\"\ndecision = \"deny\"\npriority = 999\n"));
    EXPECT_EQ(enginecommand::policyFileContent().size(), 57);
}

TEST(TranscriptPrompt, Bytes)
{
    const QJsonArray messages{
        QJsonObject{{"role", "system"}, {"content", "Be brief / kind"}},
        QJsonObject{{"role", "user"}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "one"}}, QJsonObject{{"type", "text"}, {"text", "two"}}}}},
        QJsonObject{{"role", "assistant"}, {"content", ""}, {"reasoning_content", "secret thoughts"},
                    {"tool_calls", QJsonArray{QJsonObject{{"id", "c1"}}}}},
        QJsonObject{{"role", "tool"}, {"tool_call_id", "c1"}, {"content", QJsonArray()}},
    };
    const QByteArray withTools = transcriptprompt::prompt(messages, tools({"read_text_file"}));
    const QByteArray without = transcriptprompt::prompt(messages, {});
    const qsizetype header = 333;
    EXPECT_TRUE(withTools.startsWith("Act as Tamsel's text inference engine."));
    EXPECT_EQ(withTools.indexOf("\nReturn final prose"), header);
    EXPECT_EQ(without.mid(header, 55), QByteArray("\nReturn only the final answer. No tools are available.\n"));
    const qsizetype json = withTools.indexOf("\n{\"messages\"");
    EXPECT_EQ(json, header + 293);
    const QJsonObject transcript = QJsonDocument::fromJson(withTools.mid(json + 1)).object();
    const QJsonArray sent = transcript.value("messages").toArray();
    EXPECT_EQ(sent[1].toObject().value("content"), "one\ntwo");
    EXPECT_FALSE(sent[2].toObject().contains("reasoning_content"));
    EXPECT_TRUE(sent[2].toObject().contains("tool_calls"));
    EXPECT_EQ(sent[3].toObject().value("tool_call_id"), "c1");
    EXPECT_EQ(sent[3].toObject().value("content"), "");
    EXPECT_TRUE(withTools.contains("Be brief / kind"));  // slashes stay as they are

    const QJsonArray image{QJsonObject{{"role", "user"}, {"content", QJsonArray{QJsonObject{{"type", "image_url"}}}}},
                           QJsonObject{{"role", "user"}, {"content", "now"}}};
    try {
        transcriptprompt::prompt(image, {});
        ADD_FAILURE();
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), "此本机引擎通道目前支持文本和文档。含图片的请求请改用视觉 API 模型。");
    }
    QJsonArray nameless = tools({"a"});
    nameless.append(QJsonObject{{"type", "function"}, {"function", QJsonObject{{"description", "x"}}}});
    EXPECT_EQ(transcriptprompt::offeredNames(nameless), QSet<QString>{"a"});
}

namespace {

enum class Outcome { plain, calls, interrupted, invalid, incomplete };

struct FinishRow {
    const char* name;
    QStringList offered;
    QString text;
    bool completed;
    Outcome outcome;
    int calls = 0;
};

void PrintTo(const FinishRow& row, std::ostream* os) { *os << row.name; }

class Finish : public testing::TestWithParam<FinishRow> {};

QString envelope(int calls, const QString& name = "read")
{
    QJsonArray list;
    for (int i = 0; i < calls; ++i)
        list.append(QJsonObject{{"name", name}, {"arguments", QJsonObject{{"path", "/a/b"}}}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"tool_calls", list}}).toJson(QJsonDocument::Compact));
}

}  // namespace

TEST_P(Finish, Cases)
{
    const FinishRow& row = GetParam();
    CLIReply reply(OfficialCLIEngine::claude, tools(row.offered));
    reply.text = row.text;
    reply.completed = row.completed;
    QStringList shown;
    QList<ReplyProgress> progress;
    reply.publish([&](const ReplyProgress& p) { progress << p; }, [&](const QString& t) { shown << t; });
    try {
        const QJsonObject result = reply.finish([&](const ReplyProgress& p) { progress << p; }, [&](const QString& t) { shown << t; });
        ASSERT_TRUE(row.outcome == Outcome::plain || row.outcome == Outcome::calls);
        if (row.outcome == Outcome::calls) {
            const QJsonArray calls = result.value("tool_calls").toArray();
            EXPECT_EQ(calls.size(), row.calls);
            EXPECT_EQ(result.value("content"), "");
            EXPECT_TRUE(shown.isEmpty());
            QSet<QString> ids;
            for (const QJsonValue& call : calls) {
                ids.insert(call.toObject().value("id").toString());
                EXPECT_TRUE(call.toObject().value("id").toString().startsWith("call_"));
                EXPECT_EQ(call.toObject().value("function").toObject().value("arguments"), "{\"path\":\"/a/b\"}");
            }
            EXPECT_EQ(ids.size(), row.calls);
        } else {
            EXPECT_FALSE(result.contains("tool_calls"));
            EXPECT_EQ(result.value("content"), row.text);
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown.last(), row.text);
        }
    } catch (const ConnectionError& error) {
        const auto kind = error.kind();
        EXPECT_EQ(row.outcome == Outcome::interrupted, kind == ConnectionError::Kind::interruptedStream);
        EXPECT_EQ(row.outcome == Outcome::invalid, kind == ConnectionError::Kind::invalidResponse);
        EXPECT_EQ(row.outcome == Outcome::incomplete, kind == ConnectionError::Kind::incompleteToolArguments);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Envelope, Finish,
    testing::Values(FinishRow{"plain", {"read"}, "Hello", true, Outcome::plain},
                    FinishRow{"not_completed", {"read"}, "Hello", false, Outcome::interrupted},
                    FinishRow{"blank", {"read"}, " \n ", true, Outcome::invalid},
                    FinishRow{"two_calls", {"read"}, envelope(2), true, Outcome::calls, 2},
                    FinishRow{"twelve_calls", {"read"}, envelope(12), true, Outcome::calls, 12},
                    FinishRow{"thirteen_calls", {"read"}, envelope(13), true, Outcome::incomplete},
                    FinishRow{"empty_list", {"read"}, "{\"tool_calls\":[]}", true, Outcome::incomplete},
                    FinishRow{"not_offered", {"read"}, envelope(1, "write"), true, Outcome::incomplete},
                    FinishRow{"string_arguments", {"read"}, "{\"tool_calls\":[{\"name\":\"read\",\"arguments\":\"{}\"}]}", true, Outcome::incomplete},
                    FinishRow{"extra_member", {"read"}, "{\"tool_calls\":[{\"name\":\"read\",\"arguments\":{}}],\"x\":1}", true, Outcome::incomplete},
                    FinishRow{"fenced_capital_json", {"read"}, "```JSON\n" + envelope(1) + "\n```", true, Outcome::calls, 1},
                    FinishRow{"fenced_prose", {"read"}, "```\nplain code\n```", true, Outcome::plain},
                    FinishRow{"object_without_calls", {"read"}, "{\"answer\":42}", true, Outcome::plain},
                    FinishRow{"prose_then_envelope", {"read"}, "Sure: " + envelope(1), true, Outcome::plain},
                    FinishRow{"no_tools_offered", {}, envelope(1), true, Outcome::plain},
                    FinishRow{"cut_envelope", {"read"}, "{\"tool_calls\":[{\"name\":\"read\",\"arguments\":{\"path\":\"/a", true, Outcome::incomplete},
                    FinishRow{"mentions_calls", {"read"}, "{\"x\": \"tool_calls\" }", true, Outcome::incomplete},
                    FinishRow{"broken_mentions_calls", {"read"}, "{\"tool_calls\" oops", true, Outcome::incomplete}),
    [](const testing::TestParamInfo<FinishRow>& info) { return std::string(info.param.name); });

TEST(EnvelopePreview, HoldsBackAndScansToTheClosingBrace)
{
    CLIReply reply(OfficialCLIEngine::claude, tools({"write_file"}));
    QStringList shown;
    QList<ReplyProgress> progress;
    const auto onProgress = [&](const ReplyProgress& p) { progress << p; };
    const auto onText = [&](const QString& t) { shown << t; };
    const QString whole = R"({"tool_calls":[{"name":"write_file","arguments":{"path":"/x/y.txt","content":"a \"}\" b"}}]})";
    for (qsizetype i = 0; i < whole.size(); i += 5) {
        reply.text = whole.left(i + 5);
        reply.publish(onProgress, onText);
    }
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_TRUE(reply.draft.draft);
    EXPECT_TRUE(reply.draft.done);
    EXPECT_EQ(reply.draft.draft->name(), "write_file");
    // The preview stopped at the real closing brace of the arguments, past the quoted one.
    EXPECT_EQ(reply.draft.offset, qsizetype(whole.toUtf8().size() - 3));
    EXPECT_FALSE(progress.isEmpty());

    CLIReply late(OfficialCLIEngine::claude, tools({"write_file"}));
    late.text = "{" + QString(3000, ' ') + whole.mid(1);
    late.publish(onProgress, onText);
    EXPECT_TRUE(late.draft.done);
    EXPECT_FALSE(late.draft.draft);
}

TEST(StudioSourceRedacted, MasksCredentialLines)
{
    const QString input = "ok line\r\napi_key = abc\nAuthorization: Bearer xyz\nuse sk-abcdefghijklmnop\nhttps://u:p@host/x\n"
                          "-----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----\nafter\n-----BEGIN CERTIFICATE-----";
    const QString mask = "[敏感内容已隐藏]";
    const QStringList expected{"ok line", mask, mask, mask, mask, mask, mask, mask, "after", "-----BEGIN CERTIFICATE-----"};
    EXPECT_EQ(credentialmask::redacted(input).split('\n'), expected);
}

TEST(CLIReplyParts, BlocksAndUuidV7)
{
    EXPECT_EQ(CLIReply::blocks(QJsonArray{QJsonObject{{"text", "a"}}, "b", 3, QJsonObject{{"text", 1}}}), "ab");
    EXPECT_EQ(CLIReply::blocks(QJsonValue()), "");
    const QString a = CLIReply::uuidV7(), b = CLIReply::uuidV7();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 36);
    EXPECT_EQ(a[14], '7');
    EXPECT_TRUE(QString("89ab").contains(a[19]));
    EXPECT_EQ(a, a.toLower());
}
