/*
 * Runs the connection of catalog plugins against a scripted server and an in-memory keychain. The
 * fixture points two catalog entries at the fake server and queues request ids in advance, because
 * the scripted replies carry fixed ones. A test then calls connectPlugin or installCatalog and
 * checks the stored entry, its secret and the requests made. The current hosts and the queued ids
 * live outside the fixture, so teardown resets them for the next test.
 */
#include "base/Async.h"
#include "base/Json.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/MCPTools.h"
#include "mcp/MCPWire.h"

#include "MCPTestSupport.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using mcptest::failureOf;

namespace {

QByteArray jsonText(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// A JSON-RPC reply must repeat the id of its request, so callers pass one of those queued in
// SetUp. Without a session the header is left out.
FakeResponse rpcReply(const QString& id, const QJsonObject& result, const QByteArray& session = {})
{
    FakeResponse reply = FakeResponse::text(
        jsonText({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}), 200, "application/json");
    if (!session.isEmpty())
        reply.header("Mcp-Session-Id", session);
    return reply;
}

// One handshake and one page of tools, then the session's close.
void scriptSession(FakeModelServer& server, const QStringList& toolNames)
{
    QJsonArray tools;
    for (const QString& name : toolNames)
        tools.append(QJsonObject{{"name", name}, {"inputSchema", QJsonObject{{"type", "object"}}}});
    // The replies are used up in this order: the handshake with I1, an empty 202 for the
    // notification that follows it, the tool list with C1, and the close. One more request in a
    // session would need its own reply here, or the later ones would shift.
    server.enqueue(rpcReply("I1", {{"protocolVersion", "2025-06-18"}, {"capabilities", QJsonObject{{"tools", QJsonObject()}}}},
                            "sess-1"));
    server.enqueue(FakeResponse::text({}, 202));
    server.enqueue(rpcReply("C1", {{"tools", tools}}));
    server.enqueue(FakeResponse::text({}, 200));
}

DriveGrant grantFor(const QString& plugin)
{
    DriveGrant grant;
    grant.access = "gm-access";
    // An hour ahead, so the grant doesn't fall due while a test runs.
    grant.expires = QDateTime::currentDateTimeUtc().addSecs(3600);
    grant.refresh = "gm-refresh";
    grant.broker = "https://broker.example/";
    grant.plugin = plugin;
    return grant;
}

class PluginConnectionTest : public ::testing::Test {
protected:
    TempHome home;
    InMemoryKeychain keychain;
    FakeModelServer server;
    CatalogPlugin gmail;
    CatalogPlugin learn;

    void SetUp() override
    {
        // The hosts go in before the lookups so that the entries found carry the fake server's
        // address.
        CatalogHosts hosts = CatalogHosts::published();
        hosts.gmail = server.baseUrl();
        hosts.learn = server.baseUrl();
        CatalogHosts::setCurrent(hosts);
        gmail = *CatalogPlugin::find("gmail");
        learn = *CatalogPlugin::find("learn");
        // Enough for two sessions, each taking I1 for the handshake and C1 for the tool list.
        mcpwire::queueRequestIdsForTesting({"I1", "C1", "I1", "C1"});
    }
    void TearDown() override
    {
        // Ids that a test left unused would otherwise be handed to later requests.
        mcpwire::queueRequestIdsForTesting({});
        CatalogHosts::setCurrent(CatalogHosts::published());
    }
    std::optional<QByteArray> secret(const QUuid& id) { return keychain.read(MCPKeychain::service, json::idString(id)); }
};

TEST_F(PluginConnectionTest, ASignedInPluginIsVerifiedThenStoredWithItsGrant)
{
    MCPTools tools(home.defaults(), keychain);
    scriptSession(server, {"search_mail"});
    QStringList asked;
    // The parameters are taken by value because a coroutine may resume after the caller's
    // arguments are gone.
    const auto login = [&](QString plugin, CancellationToken) -> QCoro::Task<DriveGrant> {
        asked.append(plugin);
        co_return grantFor(plugin);
    };
    const CustomizationSelection selection = async::runBlocking(tools.connectPlugin(gmail, false, login));

    EXPECT_EQ(asked, QStringList({"gmail"}));
    ASSERT_EQ(tools.servers().size(), 1);
    const MCPServer& stored = tools.servers().first();
    EXPECT_EQ(selection, CustomizationSelection::server(stored.id));
    EXPECT_EQ(stored.name, QStringLiteral("Gmail"));
    EXPECT_EQ(stored.endpoint, *gmail.endpoint);
    EXPECT_EQ(stored.browserGrant, true);
    EXPECT_EQ(stored.discovered, true);
    ASSERT_EQ(stored.tools.size(), 1);
    EXPECT_EQ(stored.tools.first().name, QStringLiteral("search_mail"));
    // The keychain holds the whole encoded grant, not just the access token, so a later refresh
    // still knows its broker and plugin.
    const DriveGrant kept = DriveGrant::decode(*secret(stored.id));
    EXPECT_EQ(kept.access, QStringLiteral("gm-access"));
    EXPECT_EQ(kept.refresh, QStringLiteral("gm-refresh"));
    EXPECT_EQ(kept.broker, QStringLiteral("https://broker.example/"));
    EXPECT_EQ(kept.plugin, QStringLiteral("gmail"));
    // The access token must not leak into the defaults, where the rest of the entry is kept.
    EXPECT_FALSE(home.defaults().value(MCPTools::storageKey).toByteArray().contains("gm-access"));
    // The first request already carries the token, so the handshake itself tests the grant.
    EXPECT_EQ(server.requests().first().header("authorization"), QByteArray("Bearer gm-access"));
    // The mark for a running attempt must be gone after success, as it makes a further attempt for
    // the plugin fail.
    EXPECT_TRUE(tools.connecting().isEmpty());
}

TEST_F(PluginConnectionTest, APublicPluginConnectsWithoutSignInOrSecret)
{
    MCPTools tools(home.defaults(), keychain);
    scriptSession(server, {"docs_search", "fetch"});
    const auto login = [](QString, CancellationToken) -> QCoro::Task<DriveGrant> {
        // ADD_FAILURE records the problem and carries on. The fatal macros contain a plain return,
        // which a coroutine may not have.
        ADD_FAILURE() << "no sign-in for a public plugin";
        co_return DriveGrant();
    };
    async::runBlocking(tools.connectPlugin(learn, false, login));
    ASSERT_EQ(tools.servers().size(), 1);
    EXPECT_FALSE(tools.servers().first().hasToken);
    EXPECT_EQ(secret(tools.servers().first().id), std::nullopt);
    EXPECT_EQ(server.requests().first().header("authorization"), QByteArray());
    EXPECT_EQ(tools.servers().first().tools.size(), 2);
}

TEST_F(PluginConnectionTest, ASecondAttemptAndAChangedEntryAreRefused)
{
    MCPTools tools(home.defaults(), keychain);
    // Saved under the plugin's own endpoint and without a token, so the attempt below still has to
    // sign in.
    const MCPServer earlier = async::runBlocking(tools.save(std::nullopt, "Gmail", gmail.endpoint->toString(), {}, false));
    std::optional<QCoro::Task<CustomizationSelection>> second;
    const auto login = [&](QString, CancellationToken) -> QCoro::Task<DriveGrant> {
        // This runs inside the first attempt, while the plugin is marked as connecting. The task
        // is kept and its refusal is read after the first attempt has ended.
        second = tools.connectPlugin(gmail, true, {});
        // Removes the entry in mid sign-in. The first attempt must notice this once the login
        // returns, and stop before it sends anything to the server.
        async::runBlocking(tools.remove(*tools.server(earlier.id)));
        co_return grantFor("gmail");
    };
    EXPECT_EQ(failureOf(tools.connectPlugin(gmail, false, login)), QStringLiteral("授权期间连接已更改，请重试。"));
    ASSERT_TRUE(second);
    EXPECT_EQ(failureOf(std::move(*second)), QStringLiteral("此插件正在连接，请完成当前授权。"));
    EXPECT_TRUE(tools.servers().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(tools.connecting().isEmpty());
}

TEST_F(PluginConnectionTest, AConnectedEntryIsRediscoveredAndEnabledWithoutSignIn)
{
    MCPTools tools(home.defaults(), keychain);
    scriptSession(server, {"a"});
    async::runBlocking(tools.installCatalog(learn, "", std::nullopt));
    const QUuid id = tools.servers().first().id;
    // Switched off so that the check on enabled below passes only if connecting turns it on again.
    tools.setEnabled(false, id);
    // One tool more than in the first session, so a count of two shows that the list was fetched
    // anew.
    scriptSession(server, {"a", "b"});
    const auto login = [](QString, CancellationToken) -> QCoro::Task<DriveGrant> {
        ADD_FAILURE() << "already connected";
        co_return DriveGrant();
    };
    EXPECT_EQ(async::runBlocking(tools.connectPlugin(learn, false, login)), CustomizationSelection::server(id));
    EXPECT_TRUE(tools.server(id)->enabled);
    EXPECT_EQ(tools.server(id)->tools.size(), 2);
    EXPECT_EQ(tools.servers().size(), 1);
}

TEST_F(PluginConnectionTest, UnusableTokensNeverReachTheServer)
{
    MCPTools tools(home.defaults(), keychain);
    // Each row fails for its own reason. Blanks around nothing count as a missing token, not a
    // malformed one. In the last row the escape takes exactly four digits, so the control
    // character sits between letters, where trimming can't remove it.
    const struct {
        const char* name;
        QString plugin;
        QString token;
        QString message;
    } cases[] = {
        {"no endpoint", "drive", "t", "此插件需要账号连接。"},
        {"signed-in plugin without token", "gmail", " \n ", "请在浏览器中完成插件授权。"},
        {"16384 bytes", "gmail", QString(16'384, u'a'), "访问令牌格式无效。"},
        {"control character", "gmail", "ab\u0007c", "访问令牌格式无效。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(tools.installCatalog(*CatalogPlugin::find(c.plugin), c.token, std::nullopt)), c.message) << c.name;
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(tools.servers().isEmpty());
}

TEST_F(PluginConnectionTest, AppServedPluginsSwitchOrCheckTheirOwnParts)
{
    MCPTools tools(home.defaults(), keychain);
    EXPECT_EQ(async::runBlocking(tools.connectPlugin(*CatalogPlugin::find("browser"), false)), CustomizationSelection::browser());
    EXPECT_TRUE(tools.browserConnected());
    EXPECT_EQ(home.defaults().boolean(MCPTools::browserConnectedKey), true);

    // Turned on halfway, as when the bridge starts to answer after the user has set it up.
    bool answers = false;
    int prepared = 0;
    int signedIn = 0;
    MCPTools::PluginHooks hooks;
    hooks.chromePing = [&](CancellationToken) -> QCoro::Task<> {
        if (!answers)
            throw WorkspaceError("no bridge");
        co_return;
    };
    hooks.chromePrepare = [&] { ++prepared; };
    // Becomes true through the first sign-in, so a second connection finds the account in place.
    hooks.driveConnected = [&] { return signedIn > 0; };
    hooks.driveSignIn = [&](CancellationToken) -> QCoro::Task<> {
        ++signedIn;
        co_return;
    };
    tools.setPluginHooks(hooks);
    const CatalogPlugin chrome = *CatalogPlugin::find("chrome");
    // The ping fails, so the attempt prepares the bridge and ends with instructions for the user.
    // Trying again once it answers then succeeds.
    EXPECT_TRUE(failureOf(tools.connectPlugin(chrome, false)).startsWith(QStringLiteral("在 Chrome 打开 chrome://extensions/")));
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(tools.chromePrepared());
    answers = true;
    EXPECT_EQ(async::runBlocking(tools.connectPlugin(chrome, false)), CustomizationSelection::chrome());

    const CatalogPlugin drive = *CatalogPlugin::find("drive");
    // Connecting twice signs in once: the first call needs an account, the second finds it.
    EXPECT_EQ(async::runBlocking(tools.connectPlugin(drive, false)), CustomizationSelection::drive());
    EXPECT_EQ(async::runBlocking(tools.connectPlugin(drive, false)), CustomizationSelection::drive());
    EXPECT_EQ(signedIn, 1);
    // With true as the second argument, sign-in runs again although the account is connected.
    async::runBlocking(tools.connectPlugin(drive, true));
    EXPECT_EQ(signedIn, 2);
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
