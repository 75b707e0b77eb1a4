// Connecting a signed-in catalog plugin end to end: the broker sign-in over
// TLS, then a local MCP server (Node, on the SDK the npm test servers bring)
// that answers only a token the authorization server vouches for. Run with
// the in-memory keychain and again under gnome-keyring.
#include "base/Async.h"
#include "base/Json.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/MCPKeychain.h"
#include "mcp/MCPTools.h"
#include "mcp/PluginOAuth.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/UserDefaults.h"
#include "support/ChildTestRun.h"
#include "support/KeychainCalls.h"
#include "support/EventPump.h"
#include "support/FakeAuthorizationServer.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "MCPTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <gtest/gtest.h>

using mcptest::failureOf;

namespace {

// TAMSEL_MCP_SERVERS_DIR is a string literal given at compile time. Both scenarios below look for
// their npm packages in node_modules under it.
QString serversDir() { return QStringLiteral(TAMSEL_MCP_SERVERS_DIR); }

// The browser of the sign-in: follows the page and comes back to the loopback.
bool openInBrowser(const QUrl& page, const QList<QSslCertificate>& authority)
{
    // The page and the certificates are passed as parameters, not captured. Parameters are copied
    // into the coroutine frame, whereas the closure is a temporary that is gone once this
    // statement ends, so a capture would dangle after the first suspension.
    async::launch([](QUrl page, QList<QSslCertificate> authority) -> QCoro::Task<> {
        const QUrl back = co_await followAuthorization(page, authority);
        co_await callLoopback(back);
    }(page, authority));
    // True says that the visit was started, not that it succeeded. It goes on in the event loop
    // while the sign-in waits on its loopback.
    return true;
}

// Runs the whole scenario; skips when node, the SDK or openssl is missing.
void connectThroughTheSignIn(Keychain& keychain)
{
    // GTEST_SKIP and the ASSERT macros return from this function alone, not from the test that
    // called it. That is why it returns void and why its callers do nothing further after the
    // call.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(serversDir() + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        GTEST_SKIP() << "node or the MCP SDK from npm is not installed in " << serversDir().toStdString();
    FakeAuthorizationServer authority;
    if (!authority.ready())
        GTEST_SKIP() << "openssl or the TLS listener is not available";

    // Listening on port 0 makes the system pick a free port. The probe is closed again before node
    // starts, because node has to bind the same number, which it learns through PORT.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess mcp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PORT"), QString::number(port));
    env.insert(QStringLiteral("MCP_PATH"), QStringLiteral("/mcp/v1self"));
    env.insert(QStringLiteral("ISSUER"), authority.issuer());
    env.insert(QStringLiteral("NODE_PATH"), serversDir() + QStringLiteral("/node_modules"));
    // Node reads this variable once at startup, so it has to be in the environment before start.
    // It adds the test authority to the certificates node accepts, which lets the script reach the
    // issuer over TLS.
    env.insert(QStringLiteral("NODE_EXTRA_CA_CERTS"), authority.authorityFile());
    mcp.setProcessEnvironment(env);
    // Errors of the script show up in the test's own output, while its standard output stays
    // readable here for the line awaited below.
    mcp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mcp.start(node, {QStringLiteral(TAMSEL_TEST_DATA "/oauth-mcp-server.js")});
    ASSERT_TRUE(mcp.waitForStarted());
    // The wait also ends when the process exits, so a script that dies at once fails at the next
    // check instead of using up the 15 s. Pumping delivers the notifications of QProcess, without
    // which neither condition would change.
    ASSERT_TRUE(pumpUntil([&] { return mcp.canReadLine() || mcp.state() != QProcess::Running; }, 15000));
    ASSERT_EQ(mcp.readLine().trimmed(), QByteArray("listening"));

    // The hosts are replaced before the lookup, because the entry copied here supplies the
    // endpoint for the stranger and is what connectPlugin gets.
    CatalogHosts hosts = CatalogHosts::published();
    hosts.gmail = QStringLiteral("http://127.0.0.1:%1").arg(port);
    CatalogHosts::setCurrent(hosts);
    const CatalogPlugin gmail = *CatalogPlugin::find(QStringLiteral("gmail"));

    TempHome home;
    MCPTools tools(home.defaults(), keychain);
    PluginOAuth::Settings settings;
    settings.broker = authority.brokerBase();
    // The path names no file, so a client file on the machine running the test cannot take part
    // and the sign-in has to go through the broker.
    settings.clientFile = QStringLiteral("/nonexistent/GoogleDesktopClient.json");
    const QList<QSslCertificate> trusted = authority.authority();
    settings.openBrowser = [trusted](const QUrl& url) { return openInBrowser(url, trusted); };
    MCPTools::PluginHooks hooks;
    // Both hooks run the real PluginOAuth code with their own copy of the settings. They are
    // copied into a second set further down and put back after it.
    hooks.login = [settings](QString plugin, CancellationToken cancel) { return PluginOAuth::login(plugin, settings, cancel); };
    hooks.refresh = [settings](DriveGrant grant, QString plugin) { return PluginOAuth::refreshed(grant, plugin, settings); };
    tools.setPluginHooks(hooks);

    // Without a token the server vouches for, the handshake is refused.
    const MCPServer stranger = async::runBlocking(tools.save(std::nullopt, QStringLiteral("Stranger"), gmail.endpoint->toString(),
                                          QStringLiteral("not-issued"), false));
    EXPECT_FALSE(failureOf(tools.discover(stranger.id)).isEmpty());
    // The entry must go, since a later check expects the list of servers to be empty.
    async::runBlocking(tools.remove(*tools.server(stranger.id)));

    // The sign-in, the handshake and the entry with its grant.
    const CustomizationSelection selection = async::runBlocking(tools.connectPlugin(gmail, false));
    ASSERT_EQ(selection.kind, CustomizationSelection::Kind::server);
    const MCPServer* entry = tools.server(selection.serverID);
    ASSERT_TRUE(entry);
    // browserGrant is an optional, so comparing it with true fails for an unset value as well as
    // for false.
    EXPECT_EQ(entry->browserGrant, true);
    EXPECT_EQ(entry->tools.size(), 1);
    EXPECT_EQ(entry->tools.first().name, QStringLiteral("mailbox_search"));
    // The grant is looked up under the id of the entry, which ties the keychain item to the server
    // it belongs to.
    const std::optional<QByteArray> item = keychaincalls::read(keychain, MCPKeychain::service, json::idString(entry->id));
    ASSERT_TRUE(item);
    const DriveGrant stored = DriveGrant::decode(*item);
    EXPECT_EQ(stored.access, authority.accessToken);
    EXPECT_EQ(stored.plugin, QStringLiteral("gmail"));
    // The saved list of servers must not hold the token in plain text; its place is the keychain
    // item read above.
    EXPECT_FALSE(home.defaults().value(MCPTools::storageKey).toByteArray().contains(authority.accessToken.toUtf8()));

    // A second attempt while one signs in, and the entry removed meanwhile.
    auto release = std::make_shared<bool>(false);
    MCPTools::PluginHooks waiting = hooks;
    // This lambda is itself a coroutine and reads its captures from the closure, not from its
    // frame. The hook therefore has to stay in place until the login ends, and the earlier hooks
    // are set again only once first has a value.
    waiting.login = [settings, release](QString plugin, CancellationToken cancel) -> QCoro::Task<DriveGrant> {
        // Holds the sign-in open in steps of 10 ms until the test sets release, so that the second
        // attempt and the removal fall in between.
        while (!*release)
            co_await async::sleep(std::chrono::milliseconds(10), cancel);
        co_return co_await PluginOAuth::login(plugin, settings, cancel);
    };
    tools.setPluginHooks(waiting);
    // Unset means the attempt still runs, an empty string means it succeeded, and other text is
    // the message it failed with.
    std::optional<QString> first;
    async::launch([](MCPTools* tools, CatalogPlugin gmail, std::optional<QString>* first) -> QCoro::Task<> {
        *first = co_await [](MCPTools* tools, CatalogPlugin gmail) -> QCoro::Task<QString> {
            try {
                co_await tools->connectPlugin(gmail, true);
            } catch (const UserFacingError& error) {
                co_return error.message();
            }
            co_return QString();
        }(tools, gmail);
    }(&tools, gmail, &first));
    EXPECT_EQ(failureOf(tools.connectPlugin(gmail, true)), QStringLiteral("此插件正在连接，请完成当前授权。"));
    // The entry goes while the first attempt is still held, and release follows after that. The
    // login itself then completes, so the attempt has to notice that its entry is gone and must
    // not create it again.
    async::runBlocking(tools.remove(*tools.server(selection.serverID)));
    *release = true;
    ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, QStringLiteral("授权期间连接已更改，请重试。"));
    EXPECT_TRUE(tools.servers().isEmpty());

    // Connected again; its grant due in 59 s is refreshed once for two discoveries.
    tools.setPluginHooks(hooks);
    const CustomizationSelection again = async::runBlocking(tools.connectPlugin(gmail, false));
    const QUuid id = again.serverID;
    DriveGrant due = DriveGrant::decode(*keychaincalls::read(keychain, MCPKeychain::service, json::idString(id)));
    // The grant is still valid for 59 s, so the refresh expected below comes ahead of expiry and
    // not in answer to a refused token.
    due.expires = QDateTime::currentDateTimeUtc().addSecs(59);
    keychaincalls::write(keychain, MCPKeychain::service, json::idString(id), due.encoded());
    // The authority hands out another token from here on, which tells the refreshed grant from the
    // one stored at connecting.
    authority.accessToken = QStringLiteral("fresh-access");
    qsizetype refreshes = 0;
    // Counts anew from the whole log at each call, adding 1 for a refresh_token exchange and 0 for
    // others. The difference between two calls gives the refreshes made in between.
    const auto countRefreshes = [&] {
        refreshes = 0;
        for (const auto& exchange : authority.exchanges())
            refreshes += exchange.grant == QStringLiteral("refresh_token");
        return refreshes;
    };
    const qsizetype before = countRefreshes();
    int finished = 0;
    int succeeded = 0;
    for (int i = 0; i < 2; ++i)
        async::launch([](MCPTools* tools, QUuid id, int* finished, int* succeeded) -> QCoro::Task<> {
            // Failures are swallowed so that finished rises in either case; otherwise a failed
            // discovery would keep the wait below going for its full 20 s.
            try {
                co_await tools->discover(id);
                ++*succeeded;
            } catch (...) {
            }
            ++*finished;
        }(&tools, id, &finished, &succeeded));
    ASSERT_TRUE(pumpUntil([&] { return finished == 2; }, 20000));
    // One discovery may fail without failing the test. The firm demand is the next line: two
    // discoveries at once raise the count by 1, not by 2.
    EXPECT_GE(succeeded, 1);
    EXPECT_EQ(countRefreshes() - before, 1);
    EXPECT_EQ(DriveGrant::decode(*keychaincalls::read(keychain, MCPKeychain::service, json::idString(id))).access, QStringLiteral("fresh-access"));

    // The hosts are set for the whole process, so they are put back for the tests that run after
    // this one.
    CatalogHosts::setCurrent(CatalogHosts::published());
    mcp.terminate();
    mcp.waitForFinished(3000);
}

quint16 freePort()
{
    // The number is read before the probe is destroyed, and destroying it closes the listener, so
    // a child process can then bind the port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Starts node on a script with the environment; false when it did not say "listening".
bool startNode(QProcess& process, const QStringList& arguments, const QMap<QString, QString>& variables)
{
    // Starts from the environment of the test, and a variable given by the caller replaces one of
    // the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStandardPaths::findExecutable(QStringLiteral("node")), arguments);
    if (!process.waitForStarted())
        return false;
    // At most 150 waits of 100 ms, about 15 s. A process that exits ends the loop early, and
    // without the expected line the comparison below is false.
    for (int i = 0; i < 150 && !process.canReadLine() && process.state() == QProcess::Running; ++i)
        process.waitForReadyRead(100);
    return process.readLine().trimmed() == "listening";
}

// Microsoft Learn needs no account: connecting it opens no browser and stores no secret.
TEST(PluginOAuthServer, APublicPluginConnectsWithoutBrowserOrKeychain)
{
    const QString everything = serversDir() + QStringLiteral("/node_modules/@modelcontextprotocol/server-everything/dist/index.js");
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() || !QFileInfo::exists(everything))
        GTEST_SKIP() << "node or the npm MCP servers are not installed in " << serversDir().toStdString();
    const quint16 serverPort = freePort();
    QProcess server;
    // The output is discarded, so it cannot tell when the server is ready. The connect loop
    // further down finds that out by trying.
    server.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PORT"), QString::number(serverPort));
    server.setProcessEnvironment(env);
    server.start(QStandardPaths::findExecutable(QStringLiteral("node")), {everything, QStringLiteral("streamableHttp")});
    ASSERT_TRUE(server.waitForStarted());
    const quint16 proxyPort = freePort();
    QProcess proxy;
    ASSERT_TRUE(startNode(proxy, {QStringLiteral(TAMSEL_TEST_DATA "/path-proxy.js")},
                          {{QStringLiteral("PORT"), QString::number(proxyPort)},
                           {QStringLiteral("TARGET_PORT"), QString::number(serverPort)},
                           {QStringLiteral("TARGET_PATH"), QStringLiteral("/mcp")}}));
    CatalogHosts hosts = CatalogHosts::published();
    // The catalog points at the proxy, which was given the port and path of the real server.
    hosts.learn = QStringLiteral("http://127.0.0.1:%1").arg(proxyPort);
    CatalogHosts::setCurrent(hosts);

    TempHome home;
    InMemoryKeychain keychain;
    MCPTools tools(home.defaults(), keychain);
    int logins = 0;
    MCPTools::PluginHooks hooks;
    // Counts calls and returns an empty grant without failing, so a sign-in made by mistake would
    // show in the count checked below.
    hooks.login = [&logins](QString, CancellationToken) -> QCoro::Task<DriveGrant> {
        ++logins;
        co_return DriveGrant{};
    };
    tools.setPluginHooks(hooks);
    // The server needs a moment to listen; the first attempts may find nobody.
    std::optional<CustomizationSelection> selection;
    // Up to 50 attempts with 100 ms after each failure, so the server has at least 5 s. The first
    // selection ends the loop.
    for (int attempt = 0; attempt < 50 && !selection; ++attempt) {
        try {
            selection = async::runBlocking(tools.connectPlugin(*CatalogPlugin::find(QStringLiteral("learn")), false));
        } catch (...) {
            QThread::msleep(100);
        }
    }
    ASSERT_TRUE(selection);
    const MCPServer* entry = tools.server(selection->serverID);
    ASSERT_TRUE(entry);
    EXPECT_EQ(logins, 0);
    EXPECT_FALSE(entry->hasToken);
    EXPECT_FALSE(entry->browserGrant.value_or(false));
    EXPECT_FALSE(entry->tools.isEmpty());
    // The keychain started empty, so a count of 0 also shows that failed attempts left nothing
    // behind.
    EXPECT_EQ(keychain.itemCount(), 0);
    CatalogHosts::setCurrent(CatalogHosts::published());
    proxy.terminate();
    server.terminate();
    proxy.waitForFinished(3000);
    server.waitForFinished(3000);
}

TEST(PluginOAuthServer, ConnectsSignsInAndRefreshesWithTheInMemoryKeychain)
{
    InMemoryKeychain keychain;
    connectThroughTheSignIn(keychain);
}

TEST(PluginOAuthServer, TheSameUnderGnomeKeyring)
{
    // The test runs itself again in a child process with this variable set. The child does the
    // scenario and returns here, which keeps it from starting another child.
    if (qgetenv("TAMSEL_MCP_CHILD") == "keyring") {
        connectThroughTheSignIn(SecretServiceKeychain::shared());
        return;
    }
    if (!ChildTestRun::keyringInstalled())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
    QTemporaryDir home;
    const ChildTestRun child(home.path(), QStringLiteral("TAMSEL_MCP_CHILD"), QStringLiteral("keyring"));
    const ChildTestRun::Outcome outcome = child.underSessionBus(true, 180000);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    // An exit code of 0 is not enough, since a skipped test gives it too. The summary has to say
    // that one test passed.
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

}  // namespace
