/*
 * Runs the MCP registry against real npm servers, over stdio and over Streamable HTTP, to check
 * that it works with peers not written for these tests. The tests follow one path: save a server,
 * discover its tools, read the stored record again, then call a tool by the function name made
 * from server id and tool name. Approvals are recorded in a shared list, which shows when the user
 * would be asked. The last test changes the stored tool list behind the registry and checks how
 * the connection report, the held-back tools and a new discovery deal with it.
 */
#include "base/Async.h"
// Against the MCP servers from npm that the build installs into its tree.
#include "mcp/MCPConnectionReport.h"
#include "mcp/MCPTools.h"

#include "MCPTestSupport.h"
#include "base/Json.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using mcptest::failureOf;

namespace {

QString serversDir() { return QStringLiteral(TAMSEL_MCP_SERVERS_DIR); }
// npm puts the commands of installed packages into this folder, so one name is enough to find a
// server.
QString bin(const QString& name) { return serversDir() + QStringLiteral("/node_modules/.bin/") + name; }

// Skips the test when node or the installed servers are missing.
#define REQUIRE_NPM_SERVERS()                                                                                    \
    do {                                                                                                         \
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())                                  \
            GTEST_SKIP() << "node is not installed; the tests against npm MCP servers are skipped";            \
        if (!QFileInfo(bin(QStringLiteral("mcp-server-everything"))).isExecutable()                            \
            || !QFileInfo(bin(QStringLiteral("mcp-server-filesystem"))).isExecutable())                        \
            GTEST_SKIP() << "the npm MCP servers are not installed in " << serversDir().toStdString()          \
                         << " (the build installs them with npm when it can reach the registry)";              \
    } while (false)

// Approves by finishing without an exception, and notes the action so that tests can count and
// compare the requests. The parameters are taken by value because a coroutine may outlive its
// caller's arguments.
QCoro::Task<> allow(std::shared_ptr<QStringList> seen, QString action, QString, QString)
{
    seen->append(action);
    co_return;
}

class MCPRealServersTest : public ::testing::Test {
protected:
    TempHome home;
    InMemoryKeychain keychain;

    // Shared rather than a plain member, so that callbacks and approvals still in progress own the
    // list they append to.
    std::shared_ptr<QStringList> approvals = std::make_shared<QStringList>();
    ApproveCallback approve()
    {
        auto seen = approvals;
        // The lambda is no coroutine itself: it passes its copy of the pointer into the frame of
        // allow, so the task doesn't depend on the lambda staying alive.
        return [seen](QString a, QString t, QString i) { return allow(seen, a, t, i); };
    }
    // The pointer leads into server.tools and is valid only as long as that record is; the tests
    // keep a local copy for this. Null means that no tool has the name.
    static const MCPFunction* find(const MCPServer& server, const QString& name)
    {
        for (const auto& tool : server.tools)
            if (tool.name == name)
                return &tool;
        return nullptr;
    }
};

TEST_F(MCPRealServersTest, EverythingOverStdio)
{
    // Has to stand directly in the test body, since GTEST_SKIP returns from the function it is
    // used in.
    REQUIRE_NPM_SERVERS();
    MCPTools tools(home.defaults(), keychain);
    const MCPServer saved = async::runBlocking(tools.saveLocal(std::nullopt, QStringLiteral("Everything"),
                                            QUrl::fromLocalFile(bin(QStringLiteral("mcp-server-everything"))),
                                            {QStringLiteral("stdio")}));
    async::runBlocking(tools.discover(saved.id));
    // Read again after the discovery, because saved was returned before any tools were known. The
    // copy also doesn't change with the registry.
    const MCPServer server = *tools.server(saved.id);
    ASSERT_NE(find(server, QStringLiteral("echo")), nullptr);
    ASSERT_NE(find(server, QStringLiteral("get-sum")), nullptr);

    const QString echo = MCPTools::functionName(server.id, QStringLiteral("echo"));
    ASSERT_TRUE(tools.handles(echo));
    EXPECT_EQ(async::runBlocking(tools.perform(echo, {{QStringLiteral("message"), QStringLiteral("你好")}}, Access::ask, approve())),
              QStringLiteral("Echo: 你好"));
    // Access::ask led to exactly one request, and its text names the tool.
    EXPECT_EQ(*approvals, QStringList({QStringLiteral("调用 MCP 工具「echo」")}));

    const QString sum = MCPTools::functionName(server.id, QStringLiteral("get-sum"));
    EXPECT_EQ(async::runBlocking(tools.perform(sum, {{QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}}, Access::full, approve())),
              QStringLiteral("The sum of 2 and 3 is 5."));
    // Still one: the call with Access::full didn't ask.
    EXPECT_EQ(approvals->size(), 1);

    // A tool with structured content gets it appended as compact sorted JSON.
    if (find(server, QStringLiteral("get-structured-content"))) {
        const QString structured = MCPTools::functionName(server.id, QStringLiteral("get-structured-content"));
        const QString text = async::runBlocking(
            tools.perform(structured, {{QStringLiteral("location"), QStringLiteral("New York")}}, Access::full, approve()));
        // The server's own text and the appended JSON take at least a line each.
        EXPECT_GE(text.split(QLatin1Char('\n')).size(), 2) << text.toStdString();
    }
}

TEST_F(MCPRealServersTest, FilesystemOverStdio)
{
    REQUIRE_NPM_SERVERS();
    QTemporaryDir allowed;
    QFile file(allowed.filePath(QStringLiteral("note.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("第一行\nsecond line\n");
    // Closing flushes the buffered text, so the server process can read the whole file.
    file.close();
    // Symbolic links are resolved so that the folder the server is allowed and the path it is
    // asked for are spelled alike, even where the temporary folder is reached through a link.
    const QString root = QFileInfo(allowed.path()).canonicalFilePath();

    MCPTools tools(home.defaults(), keychain);
    const MCPServer saved = async::runBlocking(tools.saveLocal(std::nullopt, QStringLiteral("Files"),
                                            QUrl::fromLocalFile(bin(QStringLiteral("mcp-server-filesystem"))), {root}));
    async::runBlocking(tools.discover(saved.id));
    const MCPServer server = *tools.server(saved.id);
    ASSERT_NE(find(server, QStringLiteral("read_text_file")), nullptr);
    EXPECT_GE(server.tools.size(), 10);

    const QString read = MCPTools::functionName(server.id, QStringLiteral("read_text_file"));
    const QString text = async::runBlocking(
        tools.perform(read, {{QStringLiteral("path"), root + QStringLiteral("/note.txt")}}, Access::scoped, approve()));
    EXPECT_TRUE(text.contains(QStringLiteral("第一行\nsecond line"))) << text.toStdString();

    // Outside the allowed folder the server refuses with an error result.
    const QString refused = failureOf(tools.perform(read, {{QStringLiteral("path"), QStringLiteral("/etc/hostname")}}, Access::full, approve()));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("MCP 工具执行失败。\n"))) << refused.toStdString();
}

// Port 0 lets the system choose a free port. The probe stops listening when it is destroyed on
// return, which leaves the port for the server to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitForListener(quint16 port)
{
    // A refused connection returns at once, so the pause gives the server time to start. With up
    // to 100 ms for connecting and 100 ms of pause, a hundred attempts take about 20 seconds at
    // most.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(100);
    }
    return false;
}

TEST_F(MCPRealServersTest, EverythingOverStreamableHttp)
{
    REQUIRE_NPM_SERVERS();
    const quint16 port = freePort();
    QProcess node;
    // Starts from the environment of the test, because node may need variables such as PATH, and
    // adds the chosen port.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PORT"), QString::number(port));
    node.setProcessEnvironment(env);
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.setStandardOutputFile(QProcess::nullDevice());
    node.start(QStandardPaths::findExecutable(QStringLiteral("node")),
               {serversDir() + QStringLiteral("/node_modules/@modelcontextprotocol/server-everything/dist/index.js"),
                QStringLiteral("streamableHttp")});
    ASSERT_TRUE(node.waitForStarted());
    // A started process isn't yet a listening one; without this wait the discovery could come too
    // early and be refused.
    ASSERT_TRUE(waitForListener(port));

    MCPTools tools(home.defaults(), keychain);
    const MCPServer saved = async::runBlocking(tools.save(std::nullopt, QStringLiteral("Everything HTTP"),
                                       QStringLiteral("http://127.0.0.1:%1/mcp").arg(port), QStringLiteral("any-token"), false));
    async::runBlocking(tools.discover(saved.id));
    const MCPServer server = *tools.server(saved.id);
    ASSERT_NE(find(server, QStringLiteral("echo")), nullptr);
    const QString echo = MCPTools::functionName(server.id, QStringLiteral("echo"));
    EXPECT_EQ(async::runBlocking(tools.perform(echo, {{QStringLiteral("message"), QStringLiteral("over http")}}, Access::ask, approve())),
              QStringLiteral("Echo: over http"));
    EXPECT_EQ(approvals->size(), 1);

    const QString report = async::runBlocking(tools.connectionReport());
    // The same placeholder stands twice in the text and arg fills both: right after a discovery,
    // the number of live tools equals the number that can be offered.
    EXPECT_TRUE(report.startsWith(QStringLiteral("Everything HTTP · 实时发现 %1 个工具；%1 个已导入且与服务一致，可提供给对话。")
                                      .arg(server.tools.size())))
        << report.toStdString();

    // Not reached when an assertion above ends the test early; the destructor of QProcess then
    // kills the server.
    node.terminate();
    node.waitForFinished(3000);
}

// Writes the keys of a JSON object in reverse order, so its bytes differ.
QByteArray reversedKeys(const QByteArray& schema)
{
    // QJsonObject keeps its keys sorted, so another order can't be had by inserting them
    // differently; the text has to be put together by hand. Only the outermost keys are reversed:
    // {"a":1,"b":2} becomes {"b":2,"a":1}.
    const QJsonObject object = QJsonDocument::fromJson(schema).object();
    QStringList keys = object.keys();
    std::reverse(keys.begin(), keys.end());
    QByteArrayList parts;
    for (const auto& key : keys) {
        // QJsonDocument writes only arrays and objects at the top level. Each value is therefore
        // wrapped in an array and the brackets are cut off again: 5 is written as [5] and becomes
        // 5. The key below gets its quotes and escapes in the same way.
        const QByteArray value = QJsonDocument(QJsonArray{object.value(key)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        parts.append(QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + ':' + value);
    }
    return '{' + parts.join(',') + '}';
}

TEST_F(MCPRealServersTest, ReportAfterTheStoredListWasEdited)
{
    REQUIRE_NPM_SERVERS();
    // Both outlive the inner block, whose end destroys the first registry before the settings are
    // edited underneath it.
    QUuid id;
    int live = 0;
    {
        MCPTools tools(home.defaults(), keychain);
        const MCPServer saved = async::runBlocking(tools.saveLocal(std::nullopt, QStringLiteral("Everything"),
                                                QUrl::fromLocalFile(bin(QStringLiteral("mcp-server-everything"))),
                                                {QStringLiteral("stdio")}));
        async::runBlocking(tools.saveLocal(std::nullopt, QStringLiteral("Off"), QUrl::fromLocalFile(bin(QStringLiteral("mcp-server-everything"))), {}));
        // Index 1 is the server saved second. It is disabled and has no tools, so the report
        // should list it without checking it.
        tools.setEnabled(false, tools.servers().at(1).id);
        async::runBlocking(tools.discover(saved.id));
        id = saved.id;
        live = int(tools.server(id)->tools.size());
        ASSERT_GE(live, 4);
    }

    // Edit the stored list as another program would: one description changed,
    // one schema rewritten in another key order, one tool dropped and one
    // tool the server does not have.
    QJsonArray array = QJsonDocument::fromJson(home.defaults().value(MCPTools::storageKey).toByteArray()).array();
    // Index 0 is the server saved first, the one whose tools were discovered.
    QJsonObject record = array.at(0).toObject();
    QList<MCPFunction> stored = json::decodeArray<MCPFunction>(record.value(QStringLiteral("tools")).toArray(), MCPFunction::fromJson);
    for (auto& tool : stored) {
        if (tool.name == QLatin1String("echo"))
            tool.description = QStringLiteral("an older description");
        if (tool.name == QLatin1String("get-sum"))
            tool.schema = reversedKeys(tool.schema);
    }
    stored.removeIf([](const MCPFunction& tool) { return tool.name == QLatin1String("get-tiny-image"); });
    // The tab tests how the name is shown: the report prints a space in its place, while the
    // stored name keeps the tab.
    stored.append(MCPFunction{QStringLiteral("vanished\ttool"), QString(), QByteArray(R"({"type":"object"})")});
    record.insert(QStringLiteral("tools"), json::encodeArray(stored, [](const MCPFunction& f) { return f.toJson(); }));
    array.replace(0, record);
    home.defaults().setValue(MCPTools::storageKey, QJsonDocument(array).toJson(QJsonDocument::Compact));

    QString text;
    QTextStream out(&text);
    // The check itself succeeds with 0 even though some tools no longer match.
    EXPECT_EQ(async::runBlocking(MCPConnectionReport::check(out, home.defaults(), keychain)), 0);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Each of the three report lines ends with a line break, so splitting gives an empty fourth
    // part.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    // Of the live tools, echo has changed and get-tiny-image isn't stored, so live - 2 still
    // match. With 13 live tools that makes 11.
    EXPECT_EQ(lines.at(0), QStringLiteral("Everything · 实时发现 %1 个工具；%2 个已导入且与服务一致，可提供给对话；尚未导入 1 个（get-tiny-image）；"
                                          "描述或参数已变化，暂停提供 1 个（echo）；服务已移除，暂停提供 1 个（vanished tool）；可在设置中刷新工具。")
                              .arg(live)
                              .arg(live - 2));
    EXPECT_EQ(lines.at(1), QStringLiteral("Off · 已停用，未检查"));
    EXPECT_EQ(lines.at(2), QStringLiteral("本次仅握手并读取工具列表，没有执行业务工具。"));
    EXPECT_EQ(lines.at(3), QString());

    // The changed and vanished tools are held back from now on.
    MCPTools after(home.defaults(), keychain);
    // A new registry knows these names only from the settings, so the check must have stored its
    // findings there. The names are the real ones, tab included.
    EXPECT_EQ(after.server(id)->staleToolNames, QStringList({QStringLiteral("echo"), QStringLiteral("vanished\ttool")}));
    EXPECT_FALSE(after.handles(MCPTools::functionName(id, QStringLiteral("echo"))));
    // The schema of get-sum differs in its bytes but not in its meaning, so the order of keys must
    // not hold a tool back.
    EXPECT_TRUE(after.handles(MCPTools::functionName(id, QStringLiteral("get-sum"))));
    // One tool was dropped and one added, so the stored count equals live again; the two held
    // back, echo and the vanished one, leave live - 2 on offer.
    EXPECT_EQ(after.configurationReport(),
              QStringLiteral("Everything · 启用 · 已导入 %1 个工具，其中 %2 个可提供给对话\n"
                             "Off · 停用 · 尚未发现工具，当前对话没有此服务的工具\n发送「检查 MCP 连接」可查看实时结果。")
                  .arg(live)
                  .arg(live - 2));

    // Rediscovery clears what was held back.
    async::runBlocking(after.discover(id));
    // The value must be absent altogether, not merely an empty list.
    EXPECT_FALSE(after.server(id)->staleToolNames.has_value());
}

}  // namespace
