/*
 * Pins down the plugin catalog and the ways into it: search, recognition of a configured server by
 * its address, and requests typed as a sentence. Most tests walk a table of inputs and expected
 * ids, with an empty optional standing for no match, and print the input when a case fails. The
 * catalog is built from a process-wide set of hosts, so the test that replaces those hosts must
 * put the published ones back before later tests run. The last test covers equality between pages
 * of the customization view.
 */
#include "mcp/CatalogPlugin.h"
#include "mcp/CustomizationSelection.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

QStringList ids(const QList<CatalogPlugin>& plugins)
{
    QStringList list;
    for (const CatalogPlugin& plugin : plugins)
        list.append(plugin.id);
    return list;
}

QStringList matching(const QString& query)
{
    // Collected in catalog order, so the expected lists in the search test depend on that order as
    // well as on the matches.
    QList<CatalogPlugin> found;
    for (const CatalogPlugin& plugin : CatalogPlugin::all()) {
        if (plugin.matches(query))
            found.append(plugin);
    }
    return ids(found);
}

MCPServer serverAt(const QString& endpoint)
{
    // Gives each server a fresh id, so recognition cannot rest on the id and has to come from the
    // endpoint.
    MCPServer server;
    server.id = QUuid::createUuid();
    server.endpoint = QUrl(endpoint);
    return server;
}

TEST(CatalogPlugin, FourteenPluginsInTwoSectionsWithTheirEndpoints)
{
    const QList<CatalogPlugin>& all = CatalogPlugin::all();
    EXPECT_EQ(ids(all), QStringList({"gmail", "drive", "browser", "chrome", "calendar", "github", "outlook", "slack",
                                     "contacts", "learn", "docs", "sheets", "slides", "tasks"}));
    // The first section is the leading eight entries, indexes 0 to 7, and the other six follow.
    // Moving a plugin across that boundary breaks this check as well as the id list.
    for (qsizetype i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].section, i < 8 ? QStringLiteral("热门") : QStringLiteral("效率工具")) << all[i].id.toStdString();

    for (const CatalogPlugin& plugin : all) {
        // These three carry no endpoint in the catalog, so code that handles a plugin must test
        // the optional before using it.
        const bool served = plugin.id == "drive" || plugin.id == "browser" || plugin.id == "chrome";
        EXPECT_EQ(plugin.endpoint.has_value(), !served) << plugin.id.toStdString();
        if (plugin.endpoint)
            EXPECT_EQ(plugin.endpoint->scheme(), QStringLiteral("https"));
        if (plugin.documentation)
            EXPECT_EQ(plugin.documentation->scheme(), QStringLiteral("https"));
    }
    EXPECT_EQ(CatalogPlugin::find("gmail")->endpoint->path(), QStringLiteral("/mcp/v1self"));
    EXPECT_EQ(CatalogPlugin::find("contacts")->endpoint->path(), QStringLiteral("/mcp/v1"));
    EXPECT_EQ(CatalogPlugin::find("github")->endpoint->path(), QStringLiteral("/mcp/"));
    EXPECT_EQ(CatalogPlugin::find("learn")->authorization, CatalogPlugin::Authorization::none);
    EXPECT_EQ(CatalogPlugin::find("drive")->documentation, CatalogPlugin::driveSetup());
    EXPECT_EQ(CatalogPlugin::find("github")->documentation, CatalogPlugin::githubSetup());
    EXPECT_EQ(CatalogPlugin::githubSetup().fragment(), QStringLiteral("remote-github-mcp-server"));
    EXPECT_FALSE(CatalogPlugin::find("browser")->documentation);
    EXPECT_FALSE(CatalogPlugin::find("nothing"));
}

TEST(CatalogPlugin, SearchNeedsEveryPieceInSomeField)
{
    const QStringList everything = ids(CatalogPlugin::all());
    // A query is cut at whitespace and each piece must be found. "mail outlook" therefore leaves
    // outlook alone, although "mail" also occurs in gmail. Tabs, line breaks and the ideographic
    // space U+3000 separate pieces too, and a query with no pieces matches the whole catalog.
    const struct {
        QString query;
        QStringList expected;
    } cases[] = {
        {"google 文档", {"docs"}},
        {"  google\t\n文档  ", {"docs"}},
        {"GMAIL", {"gmail"}},
        {"", everything},
        {" \u3000 \n", everything},
        {"tasks", {"tasks"}},
        {"mail outlook", {"outlook"}},
        {"nowhere-to-be-found", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matching(c.query), c.expected) << c.query.toStdString();

    // The pieces "server" and "9" may sit in one field or in several, and case is ignored. In the
    // second call no field contains "9", so one found piece is not enough.
    EXPECT_TRUE(CatalogPlugin::matches("server 9", {"Server 9", "stdio"}));
    EXPECT_FALSE(CatalogPlugin::matches("server 9", {"Server", "stdio"}));
}

TEST(CatalogPlugin, ServersAreRecognisedByTheWholeEndpoint)
{
    const QUrl gmail = *CatalogPlugin::find("gmail")->endpoint;
    const QUrl slack = *CatalogPlugin::find("slack")->endpoint;
    // Near misses of a real endpoint must not be recognised: an added trailing slash, http in
    // place of https, or a path in different case.
    const struct {
        QString endpoint;
        std::optional<QString> plugin;
    } cases[] = {
        {slack.toString(), "slack"},
        {gmail.toString(), "gmail"},
        {gmail.toString() + "/", std::nullopt},
        {QString(slack.toString()).replace("https:", "http:"), std::nullopt},
        {QString(slack.toString()).replace("/mcp", "/MCP"), std::nullopt},
        {"file:///usr/bin/server", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<CatalogPlugin> found = CatalogPlugin::forServer(serverAt(c.endpoint));
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.plugin) << c.endpoint.toStdString();
    }
}

TEST(CatalogPlugin, OutlookTenantGoesIntoThePathInLowerCase)
{
    const CatalogHosts hosts = CatalogHosts::published();
    // A tenant that reads as a UUID is put into the path in lower case and without braces, so the
    // first two rows give the same path. A plain name such as "contoso", an empty string and no
    // tenant at all fall back to the path without a tenant segment.
    const struct {
        std::optional<QString> tenant;
        QString path;
    } cases[] = {
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "/agents/tenants/3f2504e0-4f89-11d3-9a0c-0305e82c3301/servers/mcp_MailTools"},
        {"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", "/agents/tenants/3f2504e0-4f89-11d3-9a0c-0305e82c3301/servers/mcp_MailTools"},
        {"contoso", "/agents/servers/mcp_MailTools"},
        {"", "/agents/servers/mcp_MailTools"},
        {std::nullopt, "/agents/servers/mcp_MailTools"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CatalogPlugin::outlookEndpoint(hosts, c.tenant).path(), c.path) << c.tenant.value_or("-").toStdString();
}

TEST(CatalogPlugin, ReplacedHostsRebuildTheCatalog)
{
    CatalogHosts hosts = CatalogHosts::published();
    hosts.slack = QStringLiteral("https://127.0.0.1");
    // Setting the hosts takes effect on the next lookup, so both find and forServer must see the
    // new address at once.
    CatalogHosts::setCurrent(hosts);
    EXPECT_EQ(CatalogPlugin::find("slack")->endpoint, QUrl("https://127.0.0.1/mcp"));
    EXPECT_EQ(CatalogPlugin::forServer(serverAt("https://127.0.0.1/mcp"))->id, QStringLiteral("slack"));
    // Restores the shared state for later tests, and lets the next line show that the replaced
    // address is no longer recognised.
    CatalogHosts::setCurrent(CatalogHosts::published());
    EXPECT_FALSE(CatalogPlugin::forServer(serverAt("https://127.0.0.1/mcp")));
}

TEST(CatalogPlugin, ConnectionRequestsNameOnePluginByIdNameOrAlias)
{
    // The sentence as a whole has to read as a request. Polite openings, quotation marks, closing
    // punctuation and words for plugin or account are tolerated around the name. A question about
    // how to connect Slack gives nothing, and neither does a verb without a name or with an
    // unknown one.
    const struct {
        QString text;
        std::optional<QString> plugin;
    } cases[] = {
        {"帮我连接一下 Google Docs", "docs"},
        {"连接谷歌日历插件", "calendar"},
        {"connect to GitHub", "github"},
        {"Link slack!", "slack"},
        {"sign in to Slack.", std::nullopt},
        {"连接 XYZ", std::nullopt},
        {"请连接「Chrome 扩展」", "chrome"},
        {"  请帮我授权微软邮箱账号。\n", "outlook"},
        {"CONNECT learn", "learn"},
        {"连接gmail的插件！", "gmail"},
        {"我想知道怎么连接 Slack", std::nullopt},
        {"连接", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<CatalogPlugin> found = CatalogPlugin::connectionRequest(c.text);
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.plugin) << c.text.toStdString();
    }
}

TEST(CustomizationSelection, ServerPagesAreEqualByTheirServer)
{
    using S = CustomizationSelection;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    EXPECT_EQ(S::server(a), S::server(a));
    EXPECT_NE(S::server(a), S::server(b));
    const S fixed[] = {S::catalog(), S::skills(), S::drive(), S::browser(), S::chrome()};
    for (qsizetype i = 0; i < 5; ++i) {
        EXPECT_NE(S::server(a), fixed[i]);
        // A server page with a null id must still differ from the fixed pages, which have no
        // server of their own.
        EXPECT_NE(S::server(QUuid()), fixed[i]);
        // Compares all 25 ordered pairs, so each fixed page equals itself and differs from the
        // other four in both directions.
        for (qsizetype j = 0; j < 5; ++j)
            EXPECT_EQ(fixed[i] == fixed[j], i == j);
    }
}

}  // namespace
