/*
 * Runs the round planner and the budget tracker over tables of switch settings and tool calls.
 * Each plan row alters a default RoundInputs, which is planned against the fixed tool lists built
 * by sources(), and the resulting mode, fence flag and two tool lists are compared with the row.
 * The offered list and the list put in the request are checked apart, because fences and withheld
 * rounds make them differ. Further tests pin down gateway rewriting and the exact access-request
 * JSON. The budget rows feed calls in order through flags that last for the whole row, so the same
 * calls in another order can give another result.
 */
#include "agent/RoundPlan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject tool(const QString& name)
{
    // Only the nested name is filled in, since names() reads it back through functionName. A
    // definition built here has no parameters, so a scope list found in a plan was put there by
    // the planner.
    return QJsonObject{{"type", "function"}, {"function", QJsonObject{{"name", name}}}};
}

QList<QJsonObject> tools(const QStringList& names)
{
    QList<QJsonObject> list;
    for (const QString& name : names)
        list.append(tool(name));
    return list;
}

QStringList names(const QList<QJsonObject>& list)
{
    QStringList out;
    for (const QJsonObject& definition : list)
        out.append(roundplan::functionName(definition));
    return out;
}

// Follows function, parameters, properties, scope and enum in the first access definition. A
// missing level yields an empty JSON object or value, so a malformed definition gives an empty
// list, just as a missing one does, and the comparison then fails without a crash.
QStringList accessScopes(const QList<QJsonObject>& list)
{
    for (const QJsonObject& definition : list)
        if (roundplan::functionName(definition) == u"request_tool_access")
            return definition["function"].toObject()["parameters"].toObject()["properties"].toObject()["scope"]
                .toObject()["enum"].toVariant().toStringList();
    return {};
}

RoundToolSources sources()
{
    RoundToolSources s;
    // The planner chooses the list through the flag. The artifact rows with tools on expect the
    // shorter list, in this order, because the test compares lists and not sets.
    s.appTools = [](bool standalone) {
        if (standalone)
            return tools({"save_text", "write_text_file"});
        return tools({"read_text_file", "write_text_file", "save_text", "run_command", "chrome_navigate", "open_page"});
    };
    s.webLookup = tools({"web_search", "fetch_webpage", "query_weather"});
    s.draftDefinition = tool("continue_file_draft");
    // Holds edit_text_file and uses another order than the app lists, so a row that expects these
    // definitions cannot pass with the app's own tools.
    s.gatewayFileTools = tools({"read_text_file", "edit_text_file", "write_text_file", "save_text"});
    return s;
}

// The set function receives default inputs and changes just the switches its row is about. PrintTo
// makes a failure show the row's name instead of a dump of its contents.
struct PlanCase {
    const char* name;
    std::function<void(RoundInputs&)> set;
    RoundMode mode;
    bool fence;
    QStringList offered;
    QStringList sent;
    friend void PrintTo(const PlanCase& row, std::ostream* out) { *out << row.name; }
};

// Must stay in step with the non-standalone list in sources(), order included, because rows build
// their expected lists from it.
const QStringList agentTools{"read_text_file", "write_text_file", "save_text", "run_command", "chrome_navigate", "open_page"};
const QStringList web{"web_search", "fetch_webpage", "query_weather"};
const QString access = QStringLiteral("request_tool_access");

class RoundPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(RoundPlanTest, ModeAndToolsFollowTheSwitchesAndGrants)
{
    RoundInputs in;
    GetParam().set(in);
    const RoundPlan plan = roundplan::plan(in, sources());
    EXPECT_EQ(plan.mode, GetParam().mode);
    EXPECT_EQ(plan.fence, GetParam().fence);
    QStringList offered = names(plan.offered);
    // The name alone would hide which scopes may be asked for, so the entry is widened before
    // comparing. With the enum tools, browser it becomes request_tool_access[tools,browser], the
    // form that the expected lists use.
    for (QString& name : offered)
        if (name == access)
            name = access + u'[' + accessScopes(plan.offered).join(u',') + u']';
    EXPECT_EQ(offered, GetParam().offered);
    EXPECT_EQ(names(plan.requestTools).size(), GetParam().sent.size());
    // Scopes are read from the sent definitions themselves, so an access entry that changed
    // between offering and sending is noticed.
    QStringList sent = names(plan.requestTools);
    for (QString& name : sent)
        if (name == access)
            name = access + u'[' + accessScopes(plan.requestTools).join(u',') + u']';
    EXPECT_EQ(sent, GetParam().sent);
}

const QString both = access + QStringLiteral("[tools,browser]");
const QString browserOnly = access + QStringLiteral("[browser]");
const QString toolsOnly = access + QStringLiteral("[tools]");

// With tools on and the browser off, an agent round gets app tools, web tools and an access entry
// for both scopes; switching the browser on drops that entry. With only the browser on, the access
// entry stands alone until turnBrowserGrant adds the browser and web tools. Offered and sent
// differ in three rows: a fence sends nothing, or the gateway file tools after a nudge, and a
// withheld round sends nothing. Repair and a resumed draft win over isArtifact, and
// repairToolsOnly wins over isConversation. Row names become test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rounds, RoundPlanTest,
    ::testing::Values(
        PlanCase{"direct_offers_nothing", [](RoundInputs& i) { i.isConversation = true; i.toolsOn = true; },
                 RoundMode::direct, false, {}, {}},
        PlanCase{"focused_offers_nothing", [](RoundInputs& i) { i.focused = true; i.toolsOn = true; i.browserOn = true; },
                 RoundMode::direct, false, {}, {}},
        PlanCase{"agent_tools_on_browser_off", [](RoundInputs& i) { i.toolsOn = true; }, RoundMode::agent, false,
                 agentTools + web + QStringList{both}, agentTools + web + QStringList{both}},
        PlanCase{"agent_tools_and_browser_on", [](RoundInputs& i) { i.toolsOn = true; i.browserOn = true; },
                 RoundMode::agent, false, agentTools + web, agentTools + web},
        PlanCase{"agent_tools_off_browser_on", [](RoundInputs& i) { i.browserOn = true; }, RoundMode::agent, false,
                 {both}, {both}},
        PlanCase{"agent_browser_granted_tools_off",
                 [](RoundInputs& i) { i.browserOn = true; i.turnBrowserGrant = true; }, RoundMode::agent, false,
                 QStringList{"chrome_navigate", "open_page"} + web + QStringList{both},
                 QStringList{"chrome_navigate", "open_page"} + web + QStringList{both}},
        PlanCase{"chrome_panel_keeps_chrome_tools",
                 [](RoundInputs& i) { i.toolsOn = true; i.chromePanel = true; }, RoundMode::agent, false,
                 {"chrome_navigate", browserOnly}, {"chrome_navigate", browserOnly}},
        PlanCase{"chrome_panel_browser_on", [](RoundInputs& i) { i.toolsOn = true; i.browserOn = true; i.chromePanel = true; },
                 RoundMode::agent, false, {"chrome_navigate"}, {"chrome_navigate"}},
        PlanCase{"lookup_tools_on", [](RoundInputs& i) { i.isLookup = true; i.toolsOn = true; }, RoundMode::lookup, false,
                 web, web},
        PlanCase{"lookup_everything_off", [](RoundInputs& i) { i.isLookup = true; }, RoundMode::lookup, false, {both},
                 {both}},
        PlanCase{"lookup_browser_only", [](RoundInputs& i) { i.isLookup = true; i.browserOn = true; }, RoundMode::lookup,
                 false, web, web},
        PlanCase{"artifact_fence_sends_nothing", [](RoundInputs& i) { i.isArtifact = true; i.toolsOn = true; },
                 RoundMode::artifact, true, {"save_text", "write_text_file"}, {}},
        PlanCase{"artifact_path_in_text_uses_tools",
                 [](RoundInputs& i) { i.isArtifact = true; i.toolsOn = true; i.lastWindowText = QStringLiteral("存到 ~/a.html"); },
                 RoundMode::artifact, false, {"save_text", "write_text_file"}, {"save_text", "write_text_file"}},
        PlanCase{"artifact_after_a_fence_round_uses_tools",
                 [](RoundInputs& i) { i.isArtifact = true; i.toolsOn = true; i.fenceExcluded = true; },
                 RoundMode::artifact, false, {"save_text", "write_text_file"}, {"save_text", "write_text_file"}},
        PlanCase{"artifact_tools_off_asks_for_tools", [](RoundInputs& i) { i.isArtifact = true; }, RoundMode::artifact,
                 false, {toolsOnly}, {toolsOnly}},
        PlanCase{"fence_after_file_tools_nudge_sends_gateway_tools",
                 [](RoundInputs& i) { i.isArtifact = true; i.toolsOn = true; i.fileToolsNudged = true; },
                 RoundMode::artifact, true, {"save_text", "write_text_file"},
                 {"read_text_file", "edit_text_file", "write_text_file", "save_text"}},
        PlanCase{"withheld_sends_nothing", [](RoundInputs& i) { i.toolsOn = true; i.toolsWithheld = true; },
                 RoundMode::agent, false, agentTools + web + QStringList{both}, {}},
        PlanCase{"repair_keeps_repair_tools",
                 [](RoundInputs& i) { i.toolsOn = true; i.repairing = true; i.isArtifact = true; }, RoundMode::agent,
                 false, {"read_text_file", "write_text_file", "save_text", "run_command"},
                 {"read_text_file", "write_text_file", "save_text", "run_command"}},
        PlanCase{"verification_repair_is_an_agent_round",
                 [](RoundInputs& i) { i.toolsOn = true; i.repairToolsOnly = true; i.isConversation = true; },
                 RoundMode::agent, false, {"read_text_file", "write_text_file", "save_text", "run_command"},
                 {"read_text_file", "write_text_file", "save_text", "run_command"}},
        PlanCase{"draft_adds_continuation",
                 [](RoundInputs& i) { i.toolsOn = true; i.browserOn = true; i.hasResumeDraft = true; i.isArtifact = true; },
                 RoundMode::agent, false, agentTools + web + QStringList{"continue_file_draft"},
                 agentTools + web + QStringList{"continue_file_draft"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The callback leaves a marker in whatever it rewrites, which shows where the planner applied it:
// on the definitions that are sent, not on those in the offered list.
TEST(RoundPlanGateway, GeminiBehindAGatewayGetsEveryDefinitionRewritten)
{
    RoundInputs in;
    in.toolsOn = true;
    in.browserOn = true;
    in.geminiGateway = true;
    RoundToolSources s = sources();
    s.compatible = [](const QJsonObject& definition) {
        QJsonObject rewritten = definition;
        rewritten.insert("rewritten", true);
        return rewritten;
    };
    const RoundPlan plan = roundplan::plan(in, s);
    // Without this check an empty list would pass the loop below without testing a single
    // definition.
    ASSERT_FALSE(plan.requestTools.isEmpty());
    for (const QJsonObject& definition : plan.requestTools)
        EXPECT_TRUE(definition.value("rewritten").toBool()) << roundplan::functionName(definition).toStdString();
    // The offered list has to keep the original definitions, so the planner must rewrite copies
    // for the request.
    for (const QJsonObject& definition : plan.offered)
        EXPECT_FALSE(definition.contains("rewritten"));
}

// Objects are compared by value, so key order is free, but the enum array must keep the order of
// the scopes passed in and the description must match to the character.
TEST(RoundPlanAccess, RequestToolAccessIsTheExactObject)
{
    const QJsonObject definition = roundplan::accessRequestDefinition({"tools", "browser"});
    const QJsonObject expected = QJsonDocument::fromJson(
        R"({"type":"function","function":{"name":"request_tool_access","description":"仅在完成用户要求的操作确实需要已关闭的工具时调用。scope 为 tools 或 browser。先询问用户，仅本轮有效。","parameters":{"type":"object","properties":{"scope":{"type":"string","enum":["tools","browser"]}},"required":["scope"],"additionalProperties":false}}})")
                                     .object();
    EXPECT_EQ(definition, expected);
}

struct BudgetCase {
    const char* name;
    QStringList calls;  // "name" or "name:path"
    bool heavy;
    bool longBudget;
    friend void PrintTo(const BudgetCase& row, std::ostream* out) { *out << row.name; }
};

class RoundBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

// Both flags start false and are handed to each observe call of the row, so what an early call
// sets is still there for later ones. Only longBudget is compared; usedUI shows its effect through
// rows such as a text read after chrome_read.
TEST_P(RoundBudgetTest, EngineeringToolsRaiseTheLimit)
{
    bool longBudget = false;
    bool usedUI = false;
    for (const QString& call : GetParam().calls) {
        // Splits at the first colon only: read_text_file:/a/b.md gives the name read_text_file and
        // the path /a/b.md, and further colons would stay in the path. A call without a colon,
        // such as run_command, is observed with empty arguments.
        const QString name = call.section(u':', 0, 0);
        QJsonObject arguments;
        if (call.contains(u':'))
            arguments.insert("path", call.section(u':', 1));
        roundbudget::observe(name, arguments, GetParam().heavy, longBudget, usedUI);
    }
    EXPECT_EQ(longBudget, GetParam().longBudget);
}

INSTANTIATE_TEST_SUITE_P(
    Budget, RoundBudgetTest,
    ::testing::Values(BudgetCase{"web_and_chrome_only", {"web_search", "chrome_click", "chrome_read"}, false, false},
                      BudgetCase{"one_file_read", {"read_text_file:/a/b.md"}, false, true},
                      BudgetCase{"shell_command", {"run_command"}, false, true},
                      BudgetCase{"text_read_after_browser", {"chrome_read", "read_text_file:/a/notes.TXT"}, false, false},
                      BudgetCase{"text_read_after_browser_heavy", {"chrome_read", "read_text_file:/a/notes.txt"}, true, true},
                      BudgetCase{"markdown_read_after_browser", {"open_page", "read_text_file:/a/notes.md"}, false, true},
                      BudgetCase{"text_read_first", {"read_text_file:/a/notes.txt", "chrome_read"}, false, true},
                      BudgetCase{"text_read_after_desktop", {"list_apps", "read_text_file:/a/notes.txt"}, false, false},
                      BudgetCase{"text_read_after_window_text", {"read_window_text", "read_text_file:/a/n.txt"}, false,
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
