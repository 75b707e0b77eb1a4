// Every tool a family of the app's stack offers or handles has a row in the
// tool traits, so labels, progress texts and kinds never silently fall back;
// and every rule that decides by a tool's name answers as the table does.
#include "TurnScenario.h"
#include "web/FakeBrowserPage.h"

#include "agent/RoundPlan.h"
#include "agent/calls/DraftContinuation.h"
#include "agent/calls/InterfaceTools.h"
#include "desktop/DesktopToolFamilies.h"
#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "monitor/VisualActivitySummary.h"
#include "monitor/VisualFeeders.h"
#include "studio/StudioVerification.h"
#include "studio/records/StudioHarmonyCycle.h"
#include "tools/ChromeTabTools.h"
#include "tools/DriveSearchFamily.h"
#include "tools/InAppBrowserTools.h"
#include "tools/PluginConnectionFamily.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolSchemas.h"
#include "tools/WebLookupToolFamily.h"
#include "trace/GatewayFileRecovery.h"
#include "trace/ToolTraits.h"
#include "turns/save/SaveToolFamily.h"
#include "web/ChromeTabPlugin.h"
#include "web/FastWebLookup.h"

#include <functional>

namespace {

using namespace turntest;

// Builds the tool families on top of the scenario's own runtime and hands each to its dispatcher,
// so both tests can compare three views of one tool name: what a family offers, who the dispatcher
// says handles it, and what the traits table holds for it.
class ToolTraitsCoverageTest : public TurnScenario {
protected:
    FakeBrowser browser;
    std::unique_ptr<DriveLibraryAccount> drive;
    std::unique_ptr<MCPTools> mcp;
    // Borrowed pointers: the dispatcher owns the families, and a null may stand here until the
    // first test has checked for it.
    std::vector<ToolFamily*> families;

    void SetUp() override
    {
        TurnScenario::SetUp();
        drive = std::make_unique<DriveLibraryAccount>(keychain, home.defaults(), DriveHosts::google());
        mcp = std::make_unique<MCPTools>(home.defaults(), keychain);
        ModelFileSaver::Services save;
        // A stub that gives no bytes is enough, as the tests only ask for schemas and names and
        // never run a save.
        save.officeFile = [](const OutputContent&) { return QByteArray(); };

        ToolDispatcher& dispatcher = runtime->dispatcher();
        add(std::make_unique<WebLookupToolFamily>());
        add(std::make_unique<InAppBrowserTools>(browser.browser));
        add(std::make_unique<ChromeTabTools>(std::make_shared<ChromeTabPlugin>(ChromeTabPlugin::Setup{})));
        add(std::make_unique<DriveSearchFamily>(DriveChatPlugin(*drive, home.defaults())));
        add(std::make_unique<PluginConnectionFamily>(*mcp));
        add(std::make_unique<SaveToolFamily>(runtime->host(), std::move(save)));
        add(std::make_unique<DesktopToolFamily>(DesktopToolServices{}));
        add(std::make_unique<WindowTextToolFamily>(DesktopToolServices{}));
        // These families are not built here but looked up in the dispatcher by one of their tool
        // names. The lookup may give null if a name is renamed, which the first test asserts
        // against.
        for (const QString& name : {QStringLiteral("read_text_file"), QStringLiteral("run_command"),
                                    QStringLiteral("git_status")})
            families.push_back(dispatcher.familyFor(name));
    }

    void add(std::unique_ptr<ToolFamily> family)
    {
        // The pointer is taken before the move; afterwards the unique_ptr is empty and would put a
        // null into the list.
        families.push_back(family.get());
        runtime->dispatcher().add(std::move(family));
    }

    // The names the families offer with every switch on, and those they offer only while connected.
    QStringList offeredNames() const
    {
        // A switch left off would let a family leave out its tools, and a name without a row could
        // then pass unseen.
        ToolListRequest request;
        request.includeBrowser = true;
        request.includeDesktop = true;
        request.includeMCP = true;
        request.directory = home.path();
        QStringList names;
        for (const ToolFamily* family : families) {
            for (const SlottedSchema& schema : family->definitions(request))
                names.append(toolschemas::functionName(schema.second));
        }
        // Read straight from the definitions, so no connection is needed. A name that also came
        // from a family above is merely checked twice.
        for (const QJsonObject& schema : FastWebLookup::definitions())
            names.append(toolschemas::functionName(schema));
        names.append(toolschemas::functionName(DriveChatPlugin::definition()));
        return names;
    }
};

TEST_F(ToolTraitsCoverageTest, EveryHandledNameHasARow)
{
    // Asserted before offeredNames(), which calls through each of these pointers; a null would
    // crash there instead of failing the test.
    for (const ToolFamily* family : families)
        ASSERT_NE(family, nullptr);
    const QStringList names = offeredNames();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Both ways a name can be lost are checked: a tool that is offered but that no family
        // handles, and a tool that works but has no row in the table.
        EXPECT_NE(runtime->dispatcher().familyFor(name), nullptr);
        EXPECT_NE(tooltraits::find(name), nullptr);
    }
}

// Asks each rule about each name and compares the answer with the table, so a rule that says yes
// to too much fails just like one that misses a tool.
TEST_F(ToolTraitsCoverageTest, EveryNameQueryAnswersAsTheTable)
{
    using tooltraits::Kind;
    struct Query {
        const char* rule;
        Kind kind;
        // A std::function, since the rules come as plain functions and as lambdas of different
        // types.
        std::function<bool(const QString&)> answer;
    };
    // The inner lambda keeps a reference to the set and not a copy, so a set passed here has to
    // outlive the queries; a temporary would dangle.
    const auto in = [](const QSet<QString>& set) { return [&set](const QString& name) { return set.contains(name); }; };
    // This rule judges an operation and not a name, so the name is wrapped in an otherwise default
    // operation as its detail.
    const auto step = [](const QString& name) {
        ChatOperation operation;
        operation.detail = name;
        return StudioVerification::isCommand(operation);
    };
    // One call to observe() reports through two flags. The parameter picks the flag to return:
    // budget(false) is compared with the engineering kind, budget(true) with the interface kind.
    const auto budget = [](bool wantsInterface) {
        return [wantsInterface](const QString& name) {
            // Fresh flags for each name, so that a flag raised by one tool cannot answer for the
            // next.
            bool longBudget = false;
            bool usedInterface = false;
            roundbudget::observe(name, QJsonObject(), false, longBudget, usedInterface);
            return wantsInterface ? usedInterface : longBudget;
        };
    };
    // A kind may stand in several rows because separate parts of the app decide it for themselves:
    // chrome has three rows and interface two, and all of them must agree with the same table
    // column.
    const Query queries[] = {
        {"interface lock", Kind::interface, interfacetools::isInterfaceTool},
        {"Chrome tool", Kind::chrome, interfacetools::isChromeTool},
        {"Chrome names", Kind::chrome, in(roundplan::chromeToolNames())},
        {"loop guard failure", Kind::loopGuardFailure, interfacetools::isLoopGuardFailureTool},
        {"repeat read", Kind::readLike, interfacetools::isReadTool},
        {"web lookup", Kind::webLookup, interfacetools::isWebLookupTool},
        {"repair round", Kind::repair, in(StudioHarmonyCycle::repairTools())},
        {"round budget", Kind::engineering, budget(false)},
        {"round budget interface", Kind::interface, budget(true)},
        {"monitor Chrome", Kind::chrome, VisualFeeders::isChromeTool},
        {"monitor browser", Kind::inAppBrowser, VisualFeeders::isBrowserTool},
        {"monitor window", Kind::appWindow, VisualFeeders::isDesktopTool},
        {"monitor inspection", Kind::visualInspection, VisualActivitySummary::isInspection},
        {"verification step", Kind::commandStep, step},
    };
    // The loop's own tools and the reduced file tools of a gateway recovery join the families' names.
    QStringList names = offeredNames();
    // The argument is only a sample to build the definition with; nothing but the function name is
    // read from it.
    names.append(roundplan::functionName(roundplan::accessRequestDefinition({QStringLiteral("tools")})));
    names.append(draftcontinuation::toolName);
    for (const QJsonObject& schema : GatewayFileRecovery::tools())
        names.append(toolschemas::functionName(schema));
    // A literal name that comes from no definition. In this test a name needs no row: it passes
    // when the rule and the table give the same answer, also when both say no.
    names.append(QStringLiteral("mcp_fs_read_0123456789abcdef0123"));
    for (const Query& query : queries) {
        // The trace gives the rule and the message below gives the tool, so a failure names the
        // exact pair that disagrees.
        SCOPED_TRACE(query.rule);
        for (const QString& name : names)
            EXPECT_EQ(query.answer(name), tooltraits::is(name, query.kind)) << name.toStdString();
    }
    // The browser tools of a UI-action round are the Chrome and in-app browser tools.
    EXPECT_EQ(roundplan::uiActionTools(),
              tooltraits::names(Kind::chrome) + tooltraits::names(Kind::inAppBrowser));
}

}  // namespace
