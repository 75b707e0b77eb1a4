/*
 * Drives MCPToolListing::fetch without a real server. A scripted client answers each request from
 * a function of the request number, so a test decides what every page holds and which cursor leads
 * to the next. The table test then compares what was kept, skipped or cut, how many requests were
 * made and what the note says with the expected row. The last test edits a stored server while its
 * tools are being listed, to show that the callback given to fetch can end the listing.
 */
#include "base/Async.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPToolListing.h"
#include "mcp/MCPTools.h"

#include "MCPTestSupport.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QVariantList>
#include <gtest/gtest.h>

using mcptest::failureOf;

namespace {

// Answers tools/list with pages made by a function of the page number.
class ScriptedClient : public MCPClient {
public:
    explicit ScriptedClient(std::function<QJsonObject(int, const QJsonObject&)> pages) : m_pages(std::move(pages)) {}
    QCoro::Task<> start() override { co_return; }
    // The method name is ignored, so every call counts as a page request. The page function sees
    // the number before the increment: 0 for the first page, 1 for the second.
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
    // QJsonValue() is null rather than undefined, so a tool made without a description carries a
    // JSON null under that key.
    if (!description.isUndefined())
        object.insert(QStringLiteral("description"), description);
    return object;
}

// Names run on from offset, which keeps them distinct across pages: manyTools(300) ends at t299
// and manyTools(213, 300) covers t300 to t512, 513 names in all.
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
    // Null and empty differ here: the default argument writes no nextCursor, while an empty string
    // that is not null writes "nextCursor": "", which one row needs.
    if (!cursor.isNull())
        object.insert(QStringLiteral("nextCursor"), cursor);
    return object;
}

struct ListingRow {
    const char* name;
    std::function<QJsonObject(int, const QJsonObject&)> pages;
    QString expected;  // empty: the listing succeeds
    // The exact number of requests, so a listing that stops too late fails as well as one that
    // stops too early.
    int calls;
    int kept = 0;
    QStringList skipped = {};
    bool cut = false;
    qsizetype skippedCount = -1;  // -1: as many as skipped names
};

TEST(MCPDiscoveryTest, ListingLimits)
{
    // This is the failure text expected for bad cursors, not a cursor sent by the client.
    const QString cursor = QStringLiteral("服务返回了无效的分页游标。");
    // One such schema fits within 2 MiB (2,097,152 bytes), but two come to more than 2,200,000, so
    // the row that sends both keeps the first tool and reports a cut.
    const QJsonObject bigSchema{{QStringLiteral("type"), QStringLiteral("object")},
                                {QStringLiteral("description"), QString(1'100'000, QLatin1Char('d'))}};
    // Entries without a usable name are labelled by their place, counted from 1. The row with a
    // million bad entries expects just these ten labels beside the full count.
    QStringList tenPlaces;
    for (int i = 1; i <= 10; ++i)
        tenPlaces.append(QStringLiteral("第 %1 个工具").arg(i));
    // Name limits are counted in UTF-8 bytes: 86 characters of three bytes make 258 and are
    // skipped, although 86 is far below 256. Labels of long names keep 60 characters and an
    // ellipsis. A repeated cursor is caught on the second answer, while cursors that keep changing
    // are stopped after 65 requests.
    const ListingRow rows[] = {
        {"512 tools in one page", [](int, const QJsonObject&) { return page(manyTools(512)); }, {}, 1, 512},
        {"513 tools over two pages keep the first 512",
         [](int n, const QJsonObject&) { return n == 0 ? page(manyTools(300), QStringLiteral("c")) : page(manyTools(213, 300)); },
         {}, 2, 512, {}, true},
        {"schemas over 2 MiB keep those within",
         [&](int, const QJsonObject&) {
             return page(QJsonArray{tool(QStringLiteral("a"), {}, bigSchema), tool(QStringLiteral("b"), {}, bigSchema)});
         },
         {}, 1, 1, {}, true},
        {"name of 256 bytes", [](int, const QJsonObject&) { return page(QJsonArray{tool(QString(256, QLatin1Char('n')))}); }, {}, 1, 1},
        {"name of 257 bytes is skipped",
         [](int, const QJsonObject&) { return page(QJsonArray{tool(QString(257, QLatin1Char('n'))), tool(QStringLiteral("ok"))}); },
         {}, 1, 1, {QStringLiteral("「") + QString(60, QLatin1Char('n')) + QStringLiteral("…」")}},
        {"86 three-byte characters are skipped", [](int, const QJsonObject&) { return page(QJsonArray{tool(QString(86, QChar(0x4E2D)))}); },
         {}, 1, 0, {QStringLiteral("「") + QString(60, QChar(0x4E2D)) + QStringLiteral("…」")}},
        {"empty name is named by its place",
         [](int, const QJsonObject&) { return page(QJsonArray{tool(QStringLiteral("ok")), tool(QString())}); }, {}, 1, 1,
         {QStringLiteral("第 2 个工具")}},
        {"same name on two pages keeps the first",
         [](int n, const QJsonObject&) { return n == 0 ? page(QJsonArray{tool(QStringLiteral("x"))}, QStringLiteral("c")) : page(QJsonArray{tool(QStringLiteral("x"))}); },
         {}, 2, 1, {QStringLiteral("「x」")}},
        {"schema of another type leaves the others",
         [](int, const QJsonObject&) { return page(QJsonArray{tool(QStringLiteral("ok")), tool(QStringLiteral("a"), {}, {{QStringLiteral("type"), QStringLiteral("array")}})}); },
         {}, 1, 1, {QStringLiteral("「a」")}},
        {"schema without type", [](int, const QJsonObject&) { return page(QJsonArray{tool(QStringLiteral("a"), {}, QJsonObject())}); },
         {}, 1, 0, {QStringLiteral("「a」")}},
        {"an entry that is no object", [](int, const QJsonObject&) { return page(QJsonArray{7, tool(QStringLiteral("ok"))}); },
         {}, 1, 1, {QStringLiteral("第 1 个工具")}},
        {"a control character in a name is shown escaped",
         [](int, const QJsonObject&) { return page(QJsonArray{tool(QStringLiteral("r\u202Eevil"), {}, QJsonObject())}); },
         {}, 1, 0, {QStringLiteral("「r\\u{202E}evil」")}},
        {"a million entries that are no tools keep the names the note shows",
         [&](int, const QJsonObject&) { return page(QJsonArray::fromVariantList(QVariantList(1'000'000, 7))); },
         {}, 1, 0, tenPlaces, false, 1'000'000},
        {"no tools array", [](int, const QJsonObject&) { return QJsonObject{{QStringLiteral("tools"), QStringLiteral("x")}}; },
         QStringLiteral("服务没有返回工具列表。"), 1},
        {"empty cursor ends the listing", [](int, const QJsonObject&) { return page(manyTools(1), QString(QLatin1String(""))); }, {}, 1, 1},
        {"repeated cursor",
         [](int n, const QJsonObject&) { return page(manyTools(1, n), QStringLiteral("same")); }, cursor, 2},
        {"endless new cursors",
         [](int n, const QJsonObject&) { return page(QJsonArray(), QStringLiteral("c%1").arg(n)); }, cursor, 65},
    };
    for (const auto& row : rows) {
        ScriptedClient client(row.pages);
        auto listing = std::make_shared<MCPToolListing::Listing>();
        // The coroutine takes its inputs as parameters, which are kept in its frame, instead of
        // captures, which would live in the lambda object. It hands the result out through the
        // shared pointer because failureOf reports only the failure.
        auto fetch = [](MCPClient& client, std::shared_ptr<MCPToolListing::Listing> out) -> QCoro::Task<> {
            *out = co_await MCPToolListing::fetch(client, [] {});
        };
        EXPECT_EQ(failureOf(fetch(client, listing)), row.expected) << row.name;
        EXPECT_EQ(client.calls(), row.calls) << row.name;
        // After a failure nothing was assigned to the listing, so its contents say nothing.
        if (!row.expected.isEmpty())
            continue;
        EXPECT_EQ(listing->tools.size(), row.kept) << row.name;
        EXPECT_EQ(listing->skipped, row.skipped) << row.name;
        EXPECT_EQ(listing->skippedCount, row.skippedCount < 0 ? row.skipped.size() : row.skippedCount) << row.name;
        EXPECT_EQ(listing->cut, row.cut) << row.name;
        // Whatever was left out is told; nothing is told when nothing was.
        EXPECT_EQ(listing->note().has_value(), row.cut || !row.skipped.isEmpty()) << row.name;
        for (const QString& name : row.skipped)
            EXPECT_TRUE(listing->note().value_or(QString()).contains(name)) << row.name;
    }

    // Covers descriptions and the passing on of the cursor: the first page has one of 5,000
    // characters, the second one that is a number.
    ScriptedClient paged([](int n, const QJsonObject& params) {
        if (n == 0)
            return page(QJsonArray{tool(QStringLiteral("a"), QString(5000, QLatin1Char('d')))}, QStringLiteral("next"));
        EXPECT_EQ(params.value(QStringLiteral("cursor")).toString(), QStringLiteral("next"));
        return page(QJsonArray{tool(QStringLiteral("b"), 42)});
    });
    const QList<MCPFunction> tools = async::runBlocking(MCPToolListing::fetch(paged, [] {})).tools;
    ASSERT_EQ(tools.size(), 2);
    // A long description is shortened and one that is no string becomes empty; neither costs the
    // tool its place.
    EXPECT_EQ(tools.at(0).description.size(), 1200);
    EXPECT_EQ(tools.at(1).description, QString());
    EXPECT_EQ(tools.at(1).schema, QByteArray(R"({"type":"object"})"));
}

TEST(MCPDiscoveryTest, AnEditDuringTheListingStopsItAtTheNextPage)
{
    TempHome home;
    InMemoryKeychain keychain;
    MCPTools tools(home.defaults(), keychain);
    // This copy keeps the configuration as it was before the edit, which is what check compares
    // with the stored one.
    const MCPServer server = async::runBlocking(tools.save(std::nullopt, QStringLiteral("S"), QStringLiteral("https://a.example/"), {}, false));
    // Each page brings a new cursor, so the listing would go on by itself. The rename happens
    // while the second page is being answered, and the callback then fails before a third request,
    // hence two calls.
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
