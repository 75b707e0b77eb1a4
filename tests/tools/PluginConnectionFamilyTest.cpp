/*
 * Drives the connect_plugin tool through the dispatcher and checks the result against the state of
 * the MCPTools object behind it. An unknown id fails before a card is shown, a known one needs a
 * yes even with full access, and an error during sign-in becomes the tool's own error with nothing
 * left half connected.
 */
#include "ToolTestSupport.h"
#include "mcp/MCPTools.h"
#include "support/InMemoryKeychain.h"
#include "tools/PluginConnectionFamily.h"

using namespace tooltest;

namespace {

const QString name = QStringLiteral("connect_plugin");

class PluginConnectionFamilyTest : public ToolFixture {
protected:
    InMemoryKeychain keychain;
    std::unique_ptr<MCPTools> tools;

    void SetUp() override
    {
        ToolFixture::SetUp();
        // The browser is marked as disconnected before the tools object is made, so a connection
        // seen later can only come from the call under test.
        home.defaults().setValue(MCPTools::browserConnectedKey, false);
        tools = std::make_unique<MCPTools>(home.defaults(), keychain);
        dispatcher->add(std::make_unique<PluginConnectionFamily>(*tools));
    }
};

TEST_F(PluginConnectionFamilyTest, OnlyAnExactCatalogIdIsConnectedAndOnlyAfterTheCard)
{
    EXPECT_TRUE(toolcatalogue::names(dispatcher->toolDefinitions({})).contains(name));
    // Wrong in turn by letter case, a leading space, an unknown id and a type other than text. The
    // last value is null, which the loop turns into a missing argument.
    for (const QJsonValue& wrong : {QJsonValue(QStringLiteral("Browser")), QJsonValue(QStringLiteral(" browser")),
                                    QJsonValue(QStringLiteral("nothing")), QJsonValue(7), QJsonValue()}) {
        QJsonObject arguments;
        if (!wrong.isUndefined() && !wrong.isNull())
            arguments.insert(QStringLiteral("plugin"), wrong);
        EXPECT_EQ(thrownMessage([&] { invoke(name, arguments, Access::full); }), QStringLiteral("未找到此插件。"));
    }
    EXPECT_TRUE(approvals.cards.isEmpty());

    // Declined: nothing is connected.
    approvals.answers = {QStringLiteral("no")};
    EXPECT_THROW(invoke(name, {{"plugin", "browser"}}, Access::full), ApprovalDeclined);
    EXPECT_FALSE(tools->browserConnected());

    // Full access still asks; the result names the plugin.
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_EQ(invoke(name, {{"plugin", "browser"}}, Access::full), QStringLiteral("浏览器 已连接。"));
    // One card from the declined call and one from the accepted call; the five wrong ids added
    // none.
    ASSERT_EQ(approvals.cards.size(), 2);
    EXPECT_EQ(approvals.cards.last().action, QStringLiteral("连接 浏览器"));
    EXPECT_EQ(approvals.cards.last().target, QStringLiteral("允许 Tamsel 发起插件连接。需要登录时将在默认浏览器中授权。"));
    EXPECT_EQ(approvals.cards.last().icon, QStringLiteral("puzzlepiece.extension"));
    EXPECT_TRUE(tools->browserConnected());
    EXPECT_FALSE(run().steps.contains(QStringLiteral("已连接")));
}

TEST_F(PluginConnectionFamilyTest, ASignInFailureIsTheToolsError)
{
    MCPTools::PluginHooks hooks;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine, so the
    // error is raised when the task is awaited and not when the hook is called.
    hooks.login = [](QString, CancellationToken) -> QCoro::Task<DriveGrant> {
        throw WorkspaceError(QStringLiteral("浏览器授权失败。"));
        co_return DriveGrant{};
    };
    tools->setPluginHooks(hooks);
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_EQ(thrownMessage([&] { invoke(name, {{"plugin", "github"}}, Access::ask); }), QStringLiteral("浏览器授权失败。"));
    // A failed sign-in must leave neither a saved server nor an entry among the plugins still
    // connecting, which would make a later attempt look as if it were under way.
    EXPECT_TRUE(tools->servers().isEmpty());
    EXPECT_TRUE(tools->connecting().isEmpty());
}

}  // namespace
