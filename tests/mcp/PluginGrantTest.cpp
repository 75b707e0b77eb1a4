/*
 * Tests how the registry turns a stored secret into the credential for a request and refreshes a
 * grant that is close to its end. The refresh hook counts its call and then waits for a signal, so
 * a test can start a credential, pump until the hook is entered, change the entry, and only then
 * let the refresh end. This order puts the change between the read of the old grant and the
 * write-back of the new one. A manual clock and a keychain that can be held keep these races
 * repeatable.
 */
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Json.h"
#include "base/OneShotWait.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/MCPTools.h"

#include "MCPTestSupport.h"
#include "platform/UserDefaults.h"
#include "support/EventPump.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <memory>

using mcptest::failureOf;

namespace {

class PluginGrantTest : public ::testing::Test {
protected:
    // Expiries are whole seconds apart from now, which a running clock would erode.
    ManualClock clock;
    TempHome home;
    InMemoryKeychain keychain;
    // Declared after home and keychain because its initializer uses both, and members are built in
    // order of declaration.
    MCPTools tools{home.defaults(), keychain};
    int refreshes = 0;
    // Serves one round. A test that needs another refresh to pause assigns a new one before it
    // asks for the credential.
    OneShotWait<bool> release;
    QString refreshedFor;

    void SetUp() override
    {
        MCPTools::PluginHooks hooks;
        hooks.refresh = [this](DriveGrant grant, QString plugin) -> QCoro::Task<DriveGrant> {
            // Raised before the wait, so a test that sees the count knows that the hook is entered
            // and the old grant has been read.
            ++refreshes;
            refreshedFor = plugin;
            co_await release.wait();
            grant.access = "renewed-access";
            grant.refresh = "rotated-refresh";
            grant.expires = Clock::current().now().addSecs(3600);
            co_return grant;
        };
        tools.setPluginHooks(hooks);
    }

    // The lifetime is in seconds from the clock's present time; zero or less makes a grant that is
    // already over. A grantPlugin is passed only to get a grant that doesn't match its entry.
    MCPServer connected(const QString& pluginID, qint64 expiresIn, const QString& grantPlugin = {})
    {
        DriveGrant grant;
        grant.access = "stored-access";
        grant.refresh = "stored-refresh";
        grant.expires = Clock::current().now().addSecs(expiresIn);
        grant.plugin = grantPlugin.isEmpty() ? pluginID : grantPlugin;
        const CatalogPlugin plugin = *CatalogPlugin::find(pluginID);
        // The "x" merely fills the token argument. What is kept in the keychain is the encoded
        // grant, which storedGrant() decodes from there.
        return async::runBlocking(tools.save(std::nullopt, plugin.name, plugin.endpoint->toString(), "x", false, grant.encoded()));
    }
    // Expects the item to exist, so the checks for a removed item read the keychain directly.
    DriveGrant storedGrant(const QUuid& id)
    {
        return DriveGrant::decode(*keychain.read(MCPKeychain::service, json::idString(id)));
    }
};

TEST_F(PluginGrantTest, PlainTokensAndFreshGrantsAreUsedAsStored)
{
    const MCPServer plain = async::runBlocking(tools.save(std::nullopt, "Plain", "https://mcp.example.com/mcp", "plain-token", false));
    EXPECT_EQ(async::runBlocking(tools.credential(plain)), QStringLiteral("plain-token"));
    // With 61 seconds left the grant is used as it is, while 59 seconds in a later test count as
    // due. The limit therefore lies at about a minute.
    const MCPServer fresh = connected("gmail", 61);
    EXPECT_EQ(async::runBlocking(tools.credential(fresh)), QStringLiteral("stored-access"));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(PluginGrantTest, AGrantOfAnotherPluginIsRefused)
{
    // An hour is left, so only the plugin's name can be the reason for the refusal.
    const MCPServer server = connected("gmail", 3600, "docs");
    EXPECT_EQ(failureOf(tools.credential(server)), QStringLiteral("插件授权与此连接不匹配，请重新登录。"));
    // The same mismatch for an address that isn't gmail's. The expiry of 0 causes no refresh
    // either, so the mismatch is settled before the question of whether the grant is due.
    const MCPServer custom = async::runBlocking(tools.save(std::nullopt, "Custom", "https://mcp.example.com/mcp", "x", false,
                                        QByteArray(R"({"access":"a","expires":0,"plugin":"gmail"})")));
    EXPECT_EQ(failureOf(tools.credential(custom)), QStringLiteral("插件授权与此连接不匹配，请重新登录。"));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(PluginGrantTest, ADueGrantIsRefreshedOnceForEveryCallerAndStored)
{
    const MCPServer server = connected("gmail", 59);
    auto first = tools.credential(server);
    // Asked for while the first call is open, so it must join that refresh. A second one would
    // send a refresh token that the first may already have used up.
    auto second = tools.credential(server);
    // The stored grant is read on the keychain's thread first.
    ASSERT_TRUE(pumpUntil([&] { return refreshes == 1; }));
    release.complete(true);
    EXPECT_EQ(async::runBlocking(std::move(first)), QStringLiteral("renewed-access"));
    EXPECT_EQ(async::runBlocking(std::move(second)), QStringLiteral("renewed-access"));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(refreshedFor, QStringLiteral("gmail"));
    EXPECT_EQ(storedGrant(server.id).access, QStringLiteral("renewed-access"));
    // Asked again with the entry as it now stands: the renewed grant has an hour left, so the
    // count stays at one.
    EXPECT_EQ(async::runBlocking(tools.credential(*tools.server(server.id))), QStringLiteral("renewed-access"));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(PluginGrantTest, AnEditDuringTheRefreshFailsTheWaitersButKeepsTheRotatedGrant)
{
    const MCPServer server = connected("calendar", -5);
    auto waiting = tools.credential(server);
    ASSERT_TRUE(pumpUntil([&] { return refreshes == 1; }));
    // This edit touches neither the address nor the secret. The waiter fails because its entry is
    // out of date, but the rotated grant is still stored, since the old refresh token may no
    // longer work.
    tools.setEnabled(false, server.id);
    release.complete(true);
    EXPECT_EQ(failureOf(std::move(waiting)), QStringLiteral("MCP 连接配置已变化，请重新执行。"));
    EXPECT_EQ(storedGrant(server.id).refresh, QStringLiteral("rotated-refresh"));

    // Once the entry is gone, nothing is written back.
    const MCPServer other = connected("tasks", 0);
    release = OneShotWait<bool>();
    auto orphan = tools.credential(other);
    ASSERT_TRUE(pumpUntil([&] { return refreshes == 2; }));
    async::runBlocking(tools.remove(*tools.server(other.id)));
    release.complete(true);
    EXPECT_EQ(failureOf(std::move(orphan)), QStringLiteral("MCP 连接配置已变化，请重新执行。"));
    EXPECT_EQ(keychain.read(MCPKeychain::service, json::idString(other.id)), std::nullopt);

    // An entry sent to another address meanwhile keeps its own grant: the
    // renewed one was issued for the old server.
    const MCPServer moved = connected("gmail", -5);
    release = OneShotWait<bool>();
    auto elsewhere = tools.credential(moved);
    ASSERT_TRUE(pumpUntil([&] { return refreshes == 3; }));
    // Saves the same grant under the new address, so the refresh token still reads stored-refresh
    // unless the renewed grant is written over it.
    async::runBlocking(tools.save(moved.id, moved.name, QStringLiteral("https://elsewhere.example.com/mcp"), QStringLiteral("x"), false,
               storedGrant(moved.id).encoded()));
    release.complete(true);
    EXPECT_EQ(failureOf(std::move(elsewhere)), QStringLiteral("MCP 连接配置已变化，请重新执行。"));
    EXPECT_EQ(storedGrant(moved.id).refresh, QStringLiteral("stored-refresh"));
}

// A removal or a new sign-in of the item made while a refresh runs wins over
// the refresh's write-back: the grant it rotated is not put back.
TEST_F(PluginGrantTest, AChangeOfTheItemDuringTheRefreshWinsOverItsWriteBack)
{
    // The removal waits in the keychain, as for an unlock prompt, when the refresh ends.
    const MCPServer removed = connected("gmail", -5);
    std::optional<QString> outcome;
    // The lambda captures nothing and takes all it needs as parameters, which live in the
    // coroutine's frame. Captures would be gone with the temporary lambda at the end of this
    // statement, while the task still runs.
    async::launch([](MCPTools* tools, MCPServer server, std::optional<QString>* out) -> QCoro::Task<> {
        try {
            *out = co_await tools->credential(server);
        } catch (...) {
            *out = async::describe(std::current_exception());
        }
    }(&tools, removed, &outcome));
    ASSERT_TRUE(pumpUntil([&] { return refreshes == 1; }));
    // Held only now, because the refresh first reads the stored grant from the keychain and would
    // not reach the hook otherwise.
    keychain.hold();
    QCoro::Task<> removal = tools.remove(removed);
    ASSERT_TRUE(pumpUntil([&] { return keychain.holding(); }));
    release.complete(true);
    // The outcome must arrive while the keychain is still held, which shows that the refresh isn't
    // waiting for it. The check isn't fatal, so the hold is released below even if it fails.
    EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); })) << "the refresh queues no write behind the removal";
    keychain.release();
    async::runBlocking(std::move(removal));
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(tools.server(removed.id), nullptr);
    EXPECT_EQ(keychain.read(MCPKeychain::service, json::idString(removed.id)), std::nullopt);

    // Signed in again at the same address while the refresh ran: the new grant stays.
    const MCPServer signedIn = connected("calendar", -5);
    release = OneShotWait<bool>();
    auto waiting = tools.credential(signedIn);
    // The counter runs on through the test, so the second refresh is awaited as 2.
    ASSERT_TRUE(pumpUntil([&] { return refreshes == 2; }));
    DriveGrant newer;
    newer.access = "signed-in-access";
    newer.refresh = "signed-in-refresh";
    newer.expires = Clock::current().now().addSecs(3600);
    newer.plugin = QStringLiteral("calendar");
    // The id and address stay the same and only the secret is new, so a comparison of addresses
    // alone would miss this change.
    async::runBlocking(tools.save(signedIn.id, signedIn.name, signedIn.endpoint.toString(), "x", false, newer.encoded()));
    release.complete(true);
    EXPECT_EQ(failureOf(std::move(waiting)), QStringLiteral("MCP 连接配置已变化，请重新执行。"));
    EXPECT_EQ(storedGrant(signedIn.id).refresh, QStringLiteral("signed-in-refresh"));
    EXPECT_EQ(async::runBlocking(tools.credential(*tools.server(signedIn.id))), QStringLiteral("signed-in-access"));
}

// The sessions and the refresh belong to the registry: when it goes while a
// refresh is under way, every waiter ends cancelled and nothing is written back.
TEST_F(PluginGrantTest, ARegistryGoneDuringTheRefreshCancelsItsWaiters)
{
    // A registry of its own, since the fixture's can't be destroyed in the middle of a test.
    auto registry = std::make_unique<MCPTools>(home.defaults(), keychain);
    MCPTools::PluginHooks hooks;
    hooks.refresh = [this](DriveGrant grant, QString) -> QCoro::Task<DriveGrant> {
        ++refreshes;
        co_await release.wait();
        grant.refresh = "rotated-refresh";
        grant.expires = Clock::current().now().addSecs(3600);
        co_return grant;
    };
    registry->setPluginHooks(hooks);
    DriveGrant grant;
    grant.access = "stored-access";
    grant.refresh = "stored-refresh";
    grant.expires = Clock::current().now().addSecs(-5);
    grant.plugin = QStringLiteral("gmail");
    const CatalogPlugin plugin = *CatalogPlugin::find("gmail");
    const MCPServer server =
        async::runBlocking(registry->save(std::nullopt, plugin.name, plugin.endpoint->toString(), "x", false, grant.encoded()));

    auto waiting = registry->credential(server);
    // A second kind of waiter on the same registry, to show that the report is cancelled like the
    // credential.
    auto report = registry->connectionReport();
    ASSERT_TRUE(pumpUntil([&] { return refreshes == 1; }));
    // The hook captures the fixture and not the registry, so resuming it after this point touches
    // nothing that was destroyed.
    registry.reset();
    release.complete(true);
    EXPECT_EQ(failureOf(std::move(waiting)), QStringLiteral("<cancelled>"));
    EXPECT_EQ(failureOf(std::move(report)), QStringLiteral("<cancelled>"));
    EXPECT_EQ(storedGrant(server.id).refresh, QStringLiteral("stored-refresh"));
}

}  // namespace
