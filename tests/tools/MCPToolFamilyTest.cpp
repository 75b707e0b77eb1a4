/*
 * Runs calls to MCP tools through the dispatcher, against a scripted local server and, where
 * installed, a real npm one. The fixture saves and discovers the scripted server, then adds a tool
 * family over that registry, so a call passes the offered-names check and the approval card before
 * it reaches the server. The script's log is the evidence of what arrived, which lets the tests
 * tell a refused call from one that was sent and failed.
 */
#include "base/Async.h"
#include "ToolTestSupport.h"
#include "mcp/MCPTools.h"
#include "support/InMemoryKeychain.h"
#include "tools/MCPToolFamily.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace tooltest;

namespace {

// The scripted stdio server of the MCP tests: its "basic" mode offers alpha,
// beta and gamma and answers every call with "called".
QString fakeServer()
{
    // The macro expands to a string literal that joins the text after it at compile time, so it
    // has to be defined as a quoted path.
    return QStringLiteral(TAMSEL_TEST_DATA "/../../mcp/data/fake-stdio-server.sh");
}

class MCPToolFamilyTest : public ToolFixture {
protected:
    InMemoryKeychain keychain;
    std::unique_ptr<MCPTools> registry;
    QTemporaryDir logs;
    QString alpha;

    // The order matters: the server must be saved to have an id, and discovered before its tools
    // can be offered. The function name is built from that id, so it cannot be written down as a
    // constant.
    void SetUp() override
    {
        ToolFixture::SetUp();
        registry = std::make_unique<MCPTools>(home.defaults(), keychain);
        const MCPServer server = async::runBlocking(registry->saveLocal(std::nullopt, QStringLiteral("Fake"), QUrl::fromLocalFile(fakeServer()),
                                                     {QStringLiteral("basic"), log()}));
        async::runBlocking(registry->discover(server.id));
        alpha = MCPTools::functionName(server.id, QStringLiteral("alpha"));
        dispatcher->add(std::make_unique<MCPToolFamily>(*registry));
    }

    QString log() const { return logs.filePath(QStringLiteral("lines.log")); }
    // Counts an exact piece of text in the server's log, so it depends on the client writing its
    // JSON without a space after the colon.
    int callsReceived() const { return int(readFile(log()).count("\"method\":\"tools/call\"")); }

    // The offered names are taken from the dispatcher's own definitions, as a real request would
    // have them. Passing false leaves the MCP tools out of that list while the registry still
    // knows them.
    ToolRequest mcpRequest(Access mode, bool offerMCP = true)
    {
        ToolRequest r = request(alpha, {{QStringLiteral("x"), QStringLiteral("1")}}, mode);
        ToolListRequest list;
        list.includeMCP = offerMCP;
        r.offered = toolcatalogue::names(dispatcher->toolDefinitions(list));
        return r;
    }
    QString call(Access mode, bool offerMCP = true)
    {
        // The operation is begun with the same name and arguments that the request carries, before
        // the dispatcher is invoked.
        begin(alpha, {{QStringLiteral("x"), QStringLiteral("1")}});
        return async::runBlocking(dispatcher->invoke(mcpRequest(mode, offerMCP), turn, context));
    }
};

}  // namespace

TEST_F(MCPToolFamilyTest, AnApprovedCallReachesTheServerAndLeavesItsStep)
{
    ASSERT_TRUE(registry->handles(alpha));
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_EQ(call(Access::ask), QStringLiteral("called"));
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].action, QStringLiteral("调用 MCP 工具「alpha」"));
    EXPECT_EQ(approvals.cards[0].icon, QStringLiteral("wrench.and.screwdriver"));
    EXPECT_EQ(callsReceived(), 1);
    EXPECT_TRUE(run().steps.contains(QStringLiteral("已调用 MCP 工具")));
}

// Uses the scoped mode, which shows that these calls need a card there too and not only in the ask
// mode.
TEST_F(MCPToolFamilyTest, ADeclinedCallNeverReachesTheServer)
{
    approvals.answers = {QStringLiteral("no")};
    EXPECT_THROW(call(Access::scoped), ApprovalDeclined);
    EXPECT_EQ(callsReceived(), 0);
    EXPECT_FALSE(run().steps.contains(QStringLiteral("已调用 MCP 工具")));
}

TEST_F(MCPToolFamilyTest, FullAccessAsksNothing)
{
    EXPECT_EQ(call(Access::full), QStringLiteral("called"));
    EXPECT_TRUE(approvals.cards.isEmpty());
}

// Full access does not widen what was offered: the registry handles the name, yet the call is
// refused before the server sees it.
TEST_F(MCPToolFamilyTest, ANameNotOfferedWithTheRequestIsRefused)
{
    EXPECT_EQ(thrownMessage([&] { call(Access::full, false); }), QStringLiteral("当前版本不支持此工具。"));
    EXPECT_EQ(callsReceived(), 0);
}

// The echo tool of the real npm server, called through invoke after approval.
TEST_F(MCPToolFamilyTest, TheEverythingServerEchoesThroughInvoke)
{
    const QString program = QStringLiteral(TAMSEL_MCP_SERVERS_DIR "/node_modules/.bin/mcp-server-everything");
    // Both node and the installed package are needed; without either the test is skipped, not
    // failed.
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() || !QFileInfo(program).isExecutable())
        GTEST_SKIP() << "node or the npm MCP servers are not installed";
    const MCPServer server =
        async::runBlocking(registry->saveLocal(std::nullopt, QStringLiteral("Everything"), QUrl::fromLocalFile(program), {QStringLiteral("stdio")}));
    async::runBlocking(registry->discover(server.id));
    // The same registry now holds two servers, and the name built from this server's id sends the
    // call to the right one.
    const QString echo = MCPTools::functionName(server.id, QStringLiteral("echo"));
    ASSERT_TRUE(registry->handles(echo));

    // Text outside ASCII also checks that the message survives the trip to the server and back.
    const QJsonObject arguments{{QStringLiteral("message"), QStringLiteral("你好")}};
    ToolRequest r = request(echo, arguments, Access::ask);
    ToolListRequest list;
    list.includeMCP = true;
    r.offered = toolcatalogue::names(dispatcher->toolDefinitions(list));
    approvals.answers = {QStringLiteral("yes")};
    begin(echo, arguments);
    EXPECT_EQ(async::runBlocking(dispatcher->invoke(r, turn, context)), QStringLiteral("Echo: 你好"));
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].action, QStringLiteral("调用 MCP 工具「echo」"));
    EXPECT_TRUE(run().steps.contains(QStringLiteral("已调用 MCP 工具")));
}
