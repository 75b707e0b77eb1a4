/*
 * Checks the exact text of the reports MCPTools gives about its servers, mainly the connection
 * report, which shakes hands with each server and reads its tool list. A fake HTTP server hands
 * out replies queued beforehand. JSON-RPC replies must carry the id of their request, so the
 * fixture fixes the next two request ids, I1 for the handshake and L1 for the listing, and the
 * helpers build their replies around them. Replies therefore have to be queued in the order the
 * requests arrive, before the report is run.
 */
#include "base/Async.h"
#include "mcp/MCPConnectionReport.h"
#include "mcp/MCPTools.h"
#include "mcp/MCPWire.h"

#include "MCPTestSupport.h"
#include "base/Json.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "platform/UserDefaults.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <gtest/gtest.h>

using mcptest::failureOf;

namespace {

// Starts with a line break, so it adds one line to the report: two servers give three lines.
const QString kFooter = QStringLiteral("\n本次仅握手并读取工具列表，没有执行业务工具。");

QByteArray reply(const QString& id, const QJsonObject& result)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}})
        .toJson(QJsonDocument::Compact);
}

// Queues two replies, because the handshake is two requests: the initialize call, answered under
// I1, and the notification that follows it.
void enqueueHandshake(FakeModelServer& server)
{
    server.enqueue(FakeResponse::text(reply(QStringLiteral("I1"),
                                            QJsonObject{{QStringLiteral("protocolVersion"), QStringLiteral("2025-11-25")},
                                                        {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject()}}}}),
                                      200, "application/json"));
    // A notification has no JSON-RPC reply, so a bare 202 with an empty body ends it.
    server.enqueue(FakeResponse::text({}, 202));
}

// Answers under L1, the second fixed id, so it belongs after the handshake. An empty list of names
// gives a valid listing without tools.
void enqueueTools(FakeModelServer& server, const QStringList& names)
{
    QJsonArray tools;
    for (const auto& name : names)
        tools.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("inputSchema"), QJsonObject{{QStringLiteral("type"), QStringLiteral("object")}}}});
    server.enqueue(FakeResponse::text(reply(QStringLiteral("L1"), QJsonObject{{QStringLiteral("tools"), tools}}), 200, "application/json"));
}

class MCPReportTest : public ::testing::Test {
protected:
    TempHome home;
    InMemoryKeychain keychain;
    FakeModelServer server;
    QString endpoint() const { return server.baseUrl() + QStringLiteral("/mcp"); }

    // Holds enough ids for one handshake and one listing; a test that runs a second successful
    // report must queue them again.
    void SetUp() override { mcpwire::queueRequestIdsForTesting({QStringLiteral("I1"), QStringLiteral("L1")}); }
    // The queue lives outside the fixture, so leftover ids would reach the next test.
    void TearDown() override { mcpwire::queueRequestIdsForTesting({}); }
};

TEST_F(MCPReportTest, EmptyRegistryGivesOneSentenceFromBothReports)
{
    MCPTools tools(home.defaults(), keychain);
    const QString empty = QStringLiteral("没有配置 MCP 服务。可在「技能与插件」中添加服务。");
    EXPECT_EQ(tools.configurationReport(), empty);
    EXPECT_EQ(async::runBlocking(tools.connectionReport()), empty);

    QString text;
    QTextStream out(&text);
    // An empty registry is not a failure: the check returns 0.
    EXPECT_EQ(async::runBlocking(MCPConnectionReport::check(out, home.defaults(), keychain)), 0);
    EXPECT_EQ(text, empty + QLatin1Char('\n'));

    // The entry of the command line reads the standard settings.
    QString printed;
    QTextStream stdoutLike(&printed);
    EXPECT_EQ(MCPConnectionReport::runCheck(stdoutLike), 0);
    EXPECT_EQ(printed, empty + QLatin1Char('\n'));
}

TEST_F(MCPReportTest, NeverImportedServerAndManyNewTools)
{
    enqueueHandshake(server);
    // Sent in reverse order to show that the report sorts the names. It lists the first four, a to
    // d, and covers the fifth with a closing "等".
    enqueueTools(server, {QStringLiteral("e"), QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
    MCPTools tools(home.defaults(), keychain);
    async::runBlocking(tools.save(std::nullopt, QStringLiteral("New"), endpoint(), {}, false));
    EXPECT_EQ(async::runBlocking(tools.connectionReport()),
              QStringLiteral("New · 实时发现 5 个工具；0 个已导入且与服务一致，可提供给对话；尚未导入 5 个（a、b、c、d 等）；可在设置中刷新工具。") + kFooter);

    // The first report used up both ids.
    mcpwire::queueRequestIdsForTesting({QStringLiteral("I1"), QStringLiteral("L1")});
    enqueueHandshake(server);
    enqueueTools(server, {});
    // The text still says that no tools were ever imported, so the first report did not save the
    // five it found.
    EXPECT_EQ(async::runBlocking(tools.connectionReport()),
              QStringLiteral("New · 实时发现 0 个工具；0 个已导入且与服务一致，可提供给对话；此服务尚未导入过工具。") + kFooter);
}

TEST_F(MCPReportTest, RefusedTokenAndUnreachableServerGetTheirOwnLines)
{
    // The refusal answers the very first request, so no handshake replies are queued.
    server.enqueue(FakeResponse::text("no", 401));
    // Port 0 lets the system pick a free port. Once the listener is closed nothing answers there,
    // which gives an address that refuses connections.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 deadPort = closed.serverPort();
    closed.close();

    MCPTools tools(home.defaults(), keychain);
    async::runBlocking(tools.save(std::nullopt, QStringLiteral("Locked"), endpoint(), QStringLiteral("wrong-token"), false));
    async::runBlocking(tools.save(std::nullopt, QStringLiteral("Gone"), QStringLiteral("http://127.0.0.1:%1/mcp").arg(deadPort), {}, false));
    const QStringList lines = async::runBlocking(tools.connectionReport()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QStringLiteral("Locked · 授权未通过，未能验证工具。MCP 服务返回 HTTP 401，请检查令牌或重新登录。"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Gone · 连接检查失败，未能验证工具。"))) << lines.at(1).toStdString();
    // The reason after the prefix depends on the system, so the test asks just that there is one.
    EXPECT_GT(lines.at(1).size(), QStringLiteral("Gone · 连接检查失败，未能验证工具。").size());
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().at(0).header("Authorization"), QByteArray("Bearer wrong-token"));
}

TEST_F(MCPReportTest, CredentialFailuresAreAuthorizationFailures)
{
    MCPTools tools(home.defaults(), keychain);
    const MCPServer plain = async::runBlocking(tools.save(std::nullopt, QStringLiteral("Lost"), endpoint(), QStringLiteral("t"), false));
    // Deleted behind the registry's back: the entry still claims a token that the keychain no
    // longer has.
    keychain.remove(MCPKeychain::service, json::idString(plain.id));
    // The grant is well formed but names a plugin that does not fit this endpoint, so the mismatch
    // is found when the grant is used, not when it is saved.
    const MCPServer granted = async::runBlocking(tools.save(std::nullopt, QStringLiteral("Grant"), endpoint(), QStringLiteral("t"), false,
                                         QByteArray(R"({"access":"a","expires":0,"plugin":"github"})")));
    const QStringList lines = async::runBlocking(tools.connectionReport()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QStringLiteral("Lost · 授权未通过，未能验证工具。钥匙串中没有此服务的 MCP 令牌，请重新填写令牌或重新连接。"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Grant · 授权未通过，未能验证工具。插件授权与此连接不匹配，请重新登录。"));
    // Both failures come up before any network traffic, which is why no replies were queued.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(granted.hasToken);
}

TEST_F(MCPReportTest, CancellationEndsTheReport)
{
    // The stream opens and then stalls, so the report cannot finish by itself.
    server.enqueue(FakeResponse::eventStream({}, FakeResponse::Ending::Stall));
    MCPTools tools(home.defaults(), keychain);
    async::runBlocking(tools.save(std::nullopt, QStringLiteral("Slow"), endpoint(), {}, false));
    CancellationToken token;
    auto report = tools.connectionReport(token);
    QDeadlineTimer deadline(30000);
    // The report needs the event loop to make progress. Waiting for the request ensures that the
    // cancellation hits a running exchange, not a report that has yet to begin.
    while (server.requests().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Noted now but checked after the cancellation, so a report that never got this far is still
    // cancelled.
    const bool reached = !server.requests().isEmpty();
    token.cancel();
    EXPECT_TRUE(reached) << "the report never asked the server";
    EXPECT_EQ(failureOf(std::move(report)), QStringLiteral("<cancelled>"));
}

}  // namespace
