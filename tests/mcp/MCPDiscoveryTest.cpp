#include "base/Async.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPToolListing.h"
#include "mcp/MCPTools.h"

#include "MCPTestSupport.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using mcptest::failureOf;

namespace {

// Answers tools/list with pages made by a function of the page number.
class ScriptedClient : public MCPClient {
public:
    explicit ScriptedClient(std::function<QJsonObject(int, const QJsonObject&)> pages) : m_pages(std::move(pages)) {}
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<QJsonObject> call(QString, QJsonObject params) override { co_return m_pages(m_calls++, params); }
    QCoro::Task<> stop() override { co_return; }
    int calls() const { return m_calls; }

private:
    std::function<QJsonObject(int, const QJsonObject&)> m_pages;
    int m_calls = 0;
};

QJsonObject tool(const QString& name, const QJsonValue& description = QJsonValue(),
                 const QJsonObject& schema = {{QStringLiteral("type"), QStringLiteral("object")}})
{
    QJsonObject object{{QStringLiteral("name"), name}, {QStringLiteral("inputSchema"), schema}};
    if (!description.isUndefined())
        object.insert(QStringLiteral("description"), description);
    return object;
}

QJsonArray manyTools(int count, int offset = 0)
{
    QJsonArray tools;
    for (int i = 0; i < count; ++i)
        tools.append(tool(QStringLiteral("t%1").arg(offset + i)));
    return tools;
}

QJsonObject page(const QJsonArray& tools, const QString& cursor = {})
{
    QJsonObject object{{QStringLiteral("tools"), tools}};
    if (!cursor.isNull())
        object.insert(QStringLiteral("nextCursor"), cursor);
    return object;
}

struct ListingRow {
    const char* name;
    std::function<QJsonObject(int, const QJsonObject&)> pages;
    QString expected;  // empty: the listing succeeds
    int calls;
};

TEST(MCPDiscoveryTest, ListingLimits)
{
    const QString capacity = QStringLiteral("此服务的工具列表超过客户端容量。");
    const QString invalid = QStringLiteral("服务返回了重复名称或无效工具定义。");
    const QString cursor = QStringLiteral("服务返回了无效的分页游标。");
    const ListingRow rows[] = {
        {"512 tools in one page", [](int, const QJsonObject&) { return page(manyTools(512)); }, {}, 1},
        {"513 tools over two pages",
         [](int n, const QJsonObject&) { return n == 0 ? page(manyTools(300), QStringLiteral("c")) : page(manyTools(213, 300)); },
         capacity, 2},
        {"schemas over 2 MiB",
         [](int, const QJsonObject&) {
             QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                                {QStringLiteral("description"), QString(1'100'000, QLatin1Char('d'))}};
             return page(QJsonArray{tool(QStringLiteral("a"), {}, schema), tool(QStringLiteral("b"), {}, schema)});
         },
         capacity, 1},
        {"name of 256 bytes", [](int, const QJsonObject&) { return page(QJsonArray{tool(QString(256, QLatin1Char('n')))}); }, {}, 1},
        {"name of 257 bytes", [](int, const QJsonObject&) { return page(QJsonArray{tool(QString(257, QLatin1Char('n')))}); }, invalid, 1},
        {"86 three-byte characters", [](int, const QJsonObject&) { return page(QJsonArray{tool(QString(86, QChar(0x4E2D)))}); }, invalid, 1},
        {"empty name", [](int, const QJsonObject&) { return page(QJsonArray{tool(QString())}); }, invalid, 1},
        {"same name on two pages",
         [](int n, const QJsonObject&) { return n == 0 ? page(QJsonArray{tool(QStringLiteral("x"))}, QStringLiteral("c")) : page(QJsonArray{tool(QStringLiteral("x"))}); },
         invalid, 2},
        {"schema of another type",
         [](int, const QJsonObject&) { return page(QJsonArray{tool(QStringLiteral("ok")), tool(QStringLiteral("a"), {}, {{QStringLiteral("type"), QStringLiteral("array")}})}); },
         invalid, 1},
        {"schema without type", [](int, const QJsonObject&) { return page(QJsonArray{tool(QStringLiteral("a"), {}, QJsonObject())}); }, invalid, 1},
        {"no tools array", [](int, const QJsonObject&) { return QJsonObject{{QStringLiteral("tools"), QStringLiteral("x")}}; },
         QStringLiteral("服务没有返回工具列表。"), 1},
        {"empty cursor ends the listing", [](int, const QJsonObject&) { return page(manyTools(1), QString(QLatin1String(""))); }, {}, 1},
        {"repeated cursor",
         [](int n, const QJsonObject&) { return page(manyTools(1, n), QStringLiteral("same")); }, cursor, 2},
        {"endless new cursors",
         [](int n, const QJsonObject&) { return page(QJsonArray(), QStringLiteral("c%1").arg(n)); }, cursor, 65},
    };
    for (const auto& row : rows) {
        ScriptedClient client(row.pages);
        EXPECT_EQ(failureOf(MCPToolListing::fetch(client, [] {})), row.expected) << row.name;
        EXPECT_EQ(client.calls(), row.calls) << row.name;
    }

    ScriptedClient paged([](int n, const QJsonObject& params) {
        if (n == 0)
            return page(QJsonArray{tool(QStringLiteral("a"), QString(5000, QLatin1Char('d')))}, QStringLiteral("next"));
        EXPECT_EQ(params.value(QStringLiteral("cursor")).toString(), QStringLiteral("next"));
        return page(QJsonArray{tool(QStringLiteral("b"), 42)});
    });
    const QList<MCPFunction> tools = async::runBlocking(MCPToolListing::fetch(paged, [] {}));
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools.at(0).description.size(), 1200);
    EXPECT_EQ(tools.at(1).description, QString());
    EXPECT_EQ(tools.at(1).schema, QByteArray(R"({"type":"object"})"));
}

TEST(MCPDiscoveryTest, AnEditDuringTheListingStopsItAtTheNextPage)
{
    TempHome home;
    InMemoryKeychain keychain;
    MCPTools tools(home.defaults(), keychain);
    const MCPServer server = async::runBlocking(tools.save(std::nullopt, QStringLiteral("S"), QStringLiteral("https://a.example/"), {}, false));
    ScriptedClient client([&](int n, const QJsonObject&) {
        if (n == 1)
            async::runBlocking(tools.save(server.id, QStringLiteral("Renamed"), QStringLiteral("https://a.example/"), {}, false));
        return page(manyTools(1, n), QStringLiteral("c%1").arg(n));
    });
    EXPECT_EQ(failureOf(MCPToolListing::fetch(client, [&] { tools.check(server, false, CancellationToken::none()); })),
              QStringLiteral("MCP 连接配置已变化，请重新执行。"));
    EXPECT_EQ(client.calls(), 2);
}

}  // namespace
