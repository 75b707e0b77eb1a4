/*
 * Runs whole agent turns against scripted replies and checks what each request carried and what
 * the turn stored. The first table ties the user's wording and the tool switches to a system
 * message, a tool list and a recorded request kind; later ones cover reasoning kept with a reply
 * and the preferences sent per request. The other tests follow blank replies, fenced files,
 * project rules and the environment snapshot over several rounds. Replies are used up in the order
 * they were queued, so a test must script them all, and set its service hooks, before it starts
 * the turn.
 */
#include "AgentScenario.h"

#include "agent/AgentTexts.h"
#include "agent/RoundPlan.h"
#include "agent/SystemPrompt.h"
#include "commands/RunLoopHeuristics.h"
#include "tools/ToolFamily.h"

using namespace agenttest;

namespace {

class FakeLookup : public WebLookupTools {
public:
    // The names come in a fixed order because the lookup row compares the offered list with
    // EXPECT_EQ, which is sensitive to order.
    QList<QJsonObject> definitions() const override
    {
        QList<QJsonObject> list;
        for (const char* name : {"web_search", "fetch_webpage", "query_weather"})
            list.append(QJsonObject{{"type", "function"},
                                    {"function", QJsonObject{{"name", name}, {"parameters", QJsonObject{{"type", "object"}}}}}});
        return list;
    }
};

QCoro::Task<QString> snapshot()
{
    // AgentModeTest::expected() repeats this text to rebuild the agent prompt; change both
    // together or the agent rows stop matching.
    co_return QStringLiteral("本机快照：已安装 3 个应用");
}

// Selects the system message that expected() rebuilds for a row.
enum class Prompt { direct, lookup, fence, artifactTools, agent };

struct ModeCase {
    const char* name;
    const char* text;
    bool useTools;
    bool useBrowser;
    Prompt prompt;
    // An empty list means that the first request must offer no tools at all.
    QStringList tools;  // "*" at the end: the list starts with these
    // The part after the "请求方式 · " prefix in the run's first thinking milestone.
    const char* kind;
    // GoogleTest finds this through the argument's type and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const ModeCase& row, std::ostream* out) { *out << row.name; }
};

class AgentModeTest : public AgentScenario, public ::testing::WithParamInterface<ModeCase> {
protected:
    // Rebuilds the wanted system message with the same prompt builders the agent module offers, so
    // rewording a prompt does not break the table. The direct text is passed in because the caller
    // tries two versions of it.
    QString expected(Prompt prompt, const QString& direct) const
    {
        const TurnPrompts prompts = systemprompt::variants(direct);
        switch (prompt) {
        case Prompt::direct:
            return prompts.direct;
        case Prompt::lookup:
            return prompts.lookup;
        case Prompt::fence:
            return prompts.artifactFence;
        case Prompt::artifactTools:
            return prompts.artifactTools;
        // The agent prompt is not one of the variants: it is put together below from the base
        // inputs and the snapshot text.
        case Prompt::agent:
            break;
        }
        systemprompt::BaseInputs inputs;
        inputs.direct = direct;
        inputs.mode = Access::full;
        return systemprompt::agent(systemprompt::base(inputs), QStringLiteral("本机快照：已安装 3 个应用"));
    }
};

TEST_P(AgentModeTest, FirstRequestCarriesTheModesSystemMessageAndTools)
{
    // Both hooks are set before run(), since the first request already depends on them.
    runtime->runner().services().lookup = std::make_shared<FakeLookup>();
    runtime->runner().services().environmentSnapshot = snapshot;
    say(QString::fromUtf8(GetParam().text));
    // Two replies are queued because this text holds no fence: the row that expects a fenced file
    // is nudged and sends a second request. Rows that end after one request leave the other reply
    // unused.
    server.enqueue(answer({QStringLiteral("好的。")}));
    server.enqueue(answer({QStringLiteral("好的。")}));

    ModelRunRequest r = request(GetParam().useTools);
    r.useBrowser = GetParam().useBrowser;
    // The direct prompt is built once before and once after the turn. If its text changes while
    // the turn runs, the one that was sent can still equal either of the two.
    const QString before = RunLoopHeuristics::directPrompt(QString(), Access::full);
    run(r);
    const QString after = RunLoopHeuristics::directPrompt(QString(), Access::full);
    ASSERT_FALSE(server.requests().isEmpty());

    // Only the first request is compared; later ones can carry nudges or other tools.
    const QString system = systemContent(server.requests().first());
    const bool matches = system == expected(GetParam().prompt, before) || system == expected(GetParam().prompt, after);
    EXPECT_TRUE(matches) << system.toStdString();

    QStringList names = toolNames(server.requests().first());
    QStringList want = GetParam().tools;
    // With {"bind_project_directory", "*"} the star is dropped, one name is left to match, and the
    // offered names are cut to their first one. Whatever follows it is not checked.
    if (!want.isEmpty() && want.last() == u"*") {
        want.removeLast();
        names = names.mid(0, want.size());
    }
    EXPECT_EQ(names, want);
    // The milestones are optional, so their presence is asserted before they are dereferenced.
    ASSERT_TRUE(storedRun().thinkingMilestones());
    EXPECT_EQ(storedRun().thinkingMilestones()->value(0), QStringLiteral("请求方式 · ") + QString::fromUtf8(GetParam().kind));
    EXPECT_EQ(storedRun().thinkingMilestones()->value(1), QStringLiteral("请求模型 · test-model"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AgentModeTest,
    ::testing::Values(
        ModeCase{"greeting_is_direct", "你好", true, true, Prompt::direct, {}, "直接回复"},
        ModeCase{"conversation_is_direct", "解释一下量子纠缠", true, true, Prompt::direct, {}, "直接回复"},
        ModeCase{"lookup_offers_the_web_tools", "英伟达最新股价多少", true, false, Prompt::lookup,
                 {"web_search", "fetch_webpage", "query_weather"}, "实时信息查询"},
        ModeCase{"lookup_with_everything_off_asks", "英伟达最新股价多少", false, false, Prompt::lookup,
                 {"request_tool_access"}, "实时信息查询"},
        ModeCase{"artifact_comes_as_a_fence", "帮我做一个会动的SVG小猫网页", true, false, Prompt::fence, {}, "单文件创作"},
        ModeCase{"artifact_with_tools_off_asks_for_them", "帮我做一个会动的SVG小猫网页", false, false,
                 Prompt::artifactTools, {"request_tool_access"}, "单文件创作"},
        ModeCase{"agent_with_tools", "帮我看看这个项目的构建脚本", true, false, Prompt::agent,
                 {"bind_project_directory", "*"}, "工具辅助"},
        ModeCase{"agent_with_tools_off_asks", "帮我看看这个项目的构建脚本", false, false, Prompt::agent,
                 {"request_tool_access"}, "工具辅助"}),
    [](const auto& info) { return std::string(info.param.name); });

using AgentReplyTest = AgentScenario;

// Spaces alone and a lone newline both count as blank. The first gets a nudge, the second ends the
// turn with an error, so exactly two requests go out.
TEST_F(AgentReplyTest, BlankRepliesAreNudgedOnceThenEndTheTurn)
{
    say(QStringLiteral("帮我看看这个项目的构建脚本"));
    server.enqueue(answer({QStringLiteral("  ")}));
    server.enqueue(answer({QStringLiteral("\n")}));

    const auto error = run(request());
    EXPECT_EQ(errorText(error), agenttext::blankReply);
    ASSERT_EQ(server.requests().size(), 2);
    const QJsonArray second = messages(server.requests().at(1));
    // The nudge has to be the last message and has to come from the system role, not pose as the
    // user's words.
    EXPECT_EQ(second.last().toObject().value("content").toString(), agenttext::blankNudge);
    EXPECT_EQ(second.last().toObject().value("role").toString(), QStringLiteral("system"));
}

// A tool round renews the allowance for a nudge: reply 1 is blank and nudged, reply 2 calls the
// probe, reply 3 is blank and nudged again, reply 4 ends the turn. Without the renewal the third
// reply would end it with the error of the test above.
TEST_F(AgentReplyTest, ABlankReplyAfterAToolRoundIsNudgedAgain)
{
    addProbeTools();
    say(QStringLiteral("帮我看看这个项目的构建脚本"));
    server.enqueue(answer({QStringLiteral(" ")}));
    server.enqueue(calls({probeCall()}));
    server.enqueue(answer({QStringLiteral(" ")}));
    server.enqueue(answer({QStringLiteral("构建脚本没问题。")}));

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(server.requests().size(), 4);
    // The fourth request follows the second blank reply and carries the wording meant for use
    // after tools, not the first nudge.
    EXPECT_EQ(messages(server.requests().at(3)).last().toObject().value("content").toString(),
              agenttext::blankNudgeAfterTools);
    EXPECT_EQ(chat().messages.last().text, QStringLiteral("构建脚本没问题。"));
}

TEST_F(AgentReplyTest, AFenceRoundSavesTheFencedFileAndDelivers)
{
    auto family = std::make_unique<FakeSaves>(home.path());
    // The dispatcher takes ownership on the next line, so the raw pointer is fetched first to read
    // the record after the run.
    FakeSaves* saves = family.get();
    runtime->dispatcher().add(std::move(family));
    say(QStringLiteral("帮我做一个会动的SVG小猫网页"));
    // The word after the language on the fence line is the file name. The body is saved without
    // the newline before the closing fence, as the expected "cat.html|<html>…" shows.
    server.enqueue(answer({QStringLiteral("用 CSS 让小猫摆尾。\n```html cat.html\n<html><body>猫</body></html>\n```\n完成。")}));

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    // The save comes straight from the reply's fence; the model is not asked a second time to call
    // a tool.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(saves->saved, (QStringList{QStringLiteral("cat.html|<html><body>猫</body></html>")}));
    ASSERT_TRUE(storedRun().operations);
    EXPECT_EQ(storedRun().operations->last().state, ChatOperation::State::applied);
    EXPECT_FALSE(chat().messages.last().fromUser);
}

// No save family is registered here, so the dispatcher refuses the save. The step is recorded as
// failed and no reply is stored, which leaves the user's message last.
TEST_F(AgentReplyTest, AFenceRoundWithoutTheSaveToolEndsWithTheRefusal)
{
    say(QStringLiteral("帮我做一个会动的SVG小猫网页"));
    server.enqueue(answer({QStringLiteral("构图。\n```html cat.html\n<html></html>\n```\n完成。")}));
    const auto error = run(request());
    EXPECT_EQ(errorText(error), ToolDispatcher::unsupported);
    ASSERT_TRUE(storedRun().operations);
    EXPECT_EQ(storedRun().operations->last().state, ChatOperation::State::failed);
    EXPECT_TRUE(chat().messages.last().fromUser);
}

TEST_F(AgentReplyTest, AFenceRoundWithoutAFenceIsNudgedThenAsksForTools)
{
    runtime->dispatcher().add(std::make_unique<FakeSaves>(home.path()));
    say(QStringLiteral("帮我做一个会动的SVG小猫网页"));
    server.enqueue(answer({QStringLiteral("我先想想构图。")}));
    server.enqueue(answer({QStringLiteral("还是没有代码。")}));

    // The returned error is not looked at: the second reply has no fence either, and this test is
    // about the two requests.
    run(request());
    ASSERT_EQ(server.requests().size(), 2);
    // The first request relies on the fence alone and offers no tools.
    EXPECT_TRUE(toolNames(server.requests().at(0)).isEmpty());
    const QJsonArray second = messages(server.requests().at(1));
    EXPECT_EQ(second.last().toObject().value("content").toString(), agenttext::fenceNudge);
    // The nudge asks for save_text: the next request offers it.
    EXPECT_TRUE(toolNames(server.requests().at(1)).contains(QStringLiteral("save_text")));
    // Only the tail is compared, cut to the length of the wanted text, so the part before it may
    // vary.
    EXPECT_EQ(systemContent(server.requests().at(1)).right(agenttext::artifactTools.size()), agenttext::artifactTools);
}

// The reasoning of a DeepSeek reply is kept with the stored reply; other providers keep none.
struct ReasoningCase {
    const char* name;
    const char* baseURL;
    // A JSON value rather than a string, so that a row can also stand for a missing field or one
    // of the wrong type.
    QJsonValue reasoning;
    bool kept;
    friend void PrintTo(const ReasoningCase& row, std::ostream* out) { *out << row.name; }
};

class ReplyReasoningTest : public AgentScenario, public ::testing::WithParamInterface<ReasoningCase> {};

// Takes the reply by value so that the coroutine frame owns a copy; the lambda that calls it is no
// coroutine and returns at once.
QCoro::Task<QJsonObject> cannedReply(QJsonObject reply)
{
    co_return reply;
}

TEST_P(ReplyReasoningTest, CommitKeepsDeepSeekReasoning)
{
    say(QStringLiteral("解释一下量子纠缠"));
    QJsonObject reply{{"content", "纠缠是关联。"}};
    // An undefined value means that the reply has no reasoning_content field at all.
    if (!GetParam().reasoning.isUndefined())
        reply.insert("reasoning_content", GetParam().reasoning);
    // Replacing the completion call lets a row use a public base URL while the reply still comes
    // from the test, not from the network.
    runtime->runner().services().complete = [reply](ModelTurn, TurnCallbacks, CancellationToken,
                                                    std::optional<ModelSession>) { return cannedReply(reply); };
    ModelRunRequest r = request();
    r.choice.connection.baseURL = QString::fromUtf8(GetParam().baseURL);
    const auto error = run(r);
    ASSERT_FALSE(error) << errorText(error).toStdString();
    const Message& stored = chat().messages.last();
    EXPECT_EQ(stored.text, QStringLiteral("纠缠是关联。"));
    // Asserted, not expected, because the checks below dereference the optional.
    ASSERT_EQ(stored.deepSeekReasoning().has_value(), GetParam().kept);
    if (GetParam().kept) {
        // The reasoning is stored along with the connection and model that produced it.
        EXPECT_EQ(stored.deepSeekReasoning()->connectionID, r.choice.connection.id);
        EXPECT_EQ(stored.deepSeekReasoning()->model, QStringLiteral("test-model"));
        EXPECT_EQ(stored.deepSeekReasoning()->reasoning, GetParam().reasoning.toString());
    }
}

// Empty text still counts as reasoning and is kept, while a missing field or the number 3 is not.
// The last row has proper text but another provider's address, so the provider alone decides it.
INSTANTIATE_TEST_SUITE_P(
    Reasoning, ReplyReasoningTest,
    ::testing::Values(ReasoningCase{"deepseek_keeps_it", "https://api.deepseek.com", QJsonValue("先想关联"), true},
                      ReasoningCase{"deepseek_empty_counts", "https://api.deepseek.com", QJsonValue(""), true},
                      ReasoningCase{"deepseek_missing", "https://api.deepseek.com", QJsonValue(QJsonValue::Undefined), false},
                      ReasoningCase{"deepseek_not_text", "https://api.deepseek.com", QJsonValue(3), false},
                      ReasoningCase{"gateway_keeps_none", "https://relay.example.com/v1", QJsonValue("先想关联"), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Shared by countedSnapshot() and the test that reads it, and set back to 0 there because it
// outlives a single test.
int snapshots = 0;

QCoro::Task<QString> countedSnapshot()
{
    // Counted before the text is built, so the first snapshot reads "快照 1" and each text tells
    // which one a request carried.
    ++snapshots;
    co_return QStringLiteral("快照 %1").arg(snapshots);
}

using AgentContextTest = AgentScenario;

// The rules file in the working directory travels as a user message of its own, between the system
// message and the question, while the system message names the directory.
TEST_F(AgentContextTest, ProjectRulesFollowTheSystemMessage)
{
    const QString folder = home.path() + QStringLiteral("/repo");
    home.writeFile(QStringLiteral("repo/AGENTS.md"), "只用中文注释。\n");
    say(QStringLiteral("帮我看看这个项目的构建脚本"));
    server.enqueue(answer({QStringLiteral("看过了。")}));
    ModelRunRequest r = request();
    r.directory = folder;

    const auto error = run(r);
    ASSERT_FALSE(error) << errorText(error).toStdString();
    const QJsonArray sent = messages(server.requests().first());
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(1).toObject().value("role").toString(), QStringLiteral("user"));
    EXPECT_TRUE(sent.at(1).toObject().value("content").toString().contains(QStringLiteral("只用中文注释。")));
    EXPECT_EQ(sent.at(2).toObject().value("content").toString(), QStringLiteral("帮我看看这个项目的构建脚本"));
    EXPECT_TRUE(systemContent(server.requests().first()).contains(QStringLiteral(" 工作目录：") + folder));
}

// Requests 0 to 2 share snapshot 1. The steering message arrives during request 2, and request 3,
// the first of the new stretch, carries snapshot 2.
TEST_F(AgentContextTest, TheSnapshotIsTakenOncePerStretchAndAfreshAfterSteering)
{
    snapshots = 0;
    runtime->runner().services().environmentSnapshot = countedSnapshot;
    addProbeTools();
    say(QStringLiteral("帮我看看这个项目的构建脚本"));
    server.enqueue(calls({probeCall()}));
    server.enqueue(calls({probeCall()}));
    // This reply never completes by itself, so it is the steering message that moves the turn on.
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", "半"}})}, false),
                                             FakeResponse::Ending::Stall));
    server.enqueue(answer({QStringLiteral("好。")}));
    // The index counts from 0, like the positions in server.requests().
    QObject::connect(&server, &FakeModelServer::requestReceived, [&](int index) {
        if (index == 2)
            workspace->sessions().deliverSteer(conversation, Message::make(true, QStringLiteral("再检查一下测试脚本")));
    });

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(server.requests().size(), 4);
    EXPECT_EQ(snapshots, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(systemContent(server.requests().at(i)).contains(QStringLiteral("\n\n快照 1\n\n"))) << i;
    EXPECT_TRUE(systemContent(server.requests().at(3)).contains(QStringLiteral("\n\n快照 2\n\n")));
}

}  // namespace

namespace {

struct EffortCase {
    const char* name;
    const char* text;
    QStringList replies;  // contents of the scripted replies, in order
    int request;          // the request whose preferences are checked
    // Not read when plainAutomatic is set.
    ReasoningEffort chosen;  // what the loop asks the model choice for
    bool plainAutomatic;     // the plain automatic preferences instead
    friend void PrintTo(const EffortCase& row, std::ostream* out) { *out << row.name; }
};

// Stands in for the provider: replies are taken from the front, and the preferences of each
// request are kept in the order they came.
struct Transport {
    QStringList replies;
    QList<ReasoningPreferences> seen;
};

// Holds the transport by shared pointer, so it lives as long as any coroutine that still uses it.
QCoro::Task<QJsonObject> scripted(std::shared_ptr<Transport> transport, ModelTurn turn)
{
    transport->seen.append(turn.preferences);
    // Once the script has run out the content is empty, which avoids taking from an empty list.
    const QString content = transport->replies.isEmpty() ? QString() : transport->replies.takeFirst();
    co_return QJsonObject{{"content", content}};
}

class RequestEffortTest : public AgentScenario, public ::testing::WithParamInterface<EffortCase> {};

TEST_P(RequestEffortTest, EachRequestCarriesTheEffortOfItsRound)
{
    auto transport = std::make_shared<Transport>();
    transport->replies = GetParam().replies;
    runtime->runner().services().complete = [transport](ModelTurn turn, TurnCallbacks, CancellationToken,
                                                        std::optional<ModelSession>) { return scripted(transport, turn); };
    say(QString::fromUtf8(GetParam().text));
    ModelRunRequest r = request();
    r.choice.connection.baseURL = QStringLiteral("https://api.deepseek.com");
    // Set so that both branches below also show that the user's fast mode is carried through.
    r.preferences.fastMode = true;
    run(r);

    // Strictly greater, since request is an index: looking at request 1 takes at least two
    // recorded ones.
    ASSERT_GT(transport->seen.size(), GetParam().request);
    ReasoningPreferences expected;
    // The plain case starts from default preferences and adds fast mode alone. Otherwise the model
    // choice works out the expected value, so the test pins which effort the loop asks for, not
    // how the choice maps it.
    if (GetParam().plainAutomatic)
        expected.fastMode = true;
    else
        expected = r.choice.automaticPreferences(r.preferences, GetParam().chosen);
    EXPECT_EQ(transport->seen.at(GetParam().request), expected);
}

// In the last row the empty first reply triggers a second request, and that one is checked.
INSTANTIATE_TEST_SUITE_P(
    Efforts, RequestEffortTest,
    ::testing::Values(EffortCase{"direct_round_is_light", "你好", {"你好！"}, 0, ReasoningEffort::low, false},
                      EffortCase{"quick_inspection_is_light", "帮我看看这个项目的构建脚本", {"看过了。"}, 0,
                                 ReasoningEffort::low, false},
                      EffortCase{"heavy_change_is_high", "帮我修改这个项目的构建脚本", {"改好了。"}, 0,
                                 ReasoningEffort::high, false},
                      EffortCase{"after_a_blank_reply_plain_automatic", "你好", {"", "你好！"}, 1,
                                 ReasoningEffort::automatic, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
