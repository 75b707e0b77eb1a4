/*
 * Checks which servers the customization sidebar lists and in what order, and when a selection
 * that has lost its target falls back to the catalog. The list rule is tested directly on built
 * records, without a widget. The other tests seed a registry in the defaults, build the sidebar or
 * the upkeep on it, change the registry and read the result from the rows or from the shared
 * navigation object.
 */
#include "base/Async.h"
#include "ui/customize/CustomizationSidebar.h"

#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "support/InMemoryKeychain.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "ui/customize/CustomizationNavigation.h"
#include "CustomizeTestSupport.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds a server record without saving it. The discovered flag has three states: true, false and
// not set; the tools are named t0, t1 and so on.
MCPServer record(const QString& name, std::optional<bool> discovered, int tools)
{
    MCPServer server;
    server.id = QUuid::createUuid();
    server.revision = QUuid::createUuid();
    server.name = name;
    // The hash turns the name into digits, because a name such as "Server 10" has a space and
    // could not stand in a host name.
    server.endpoint = QUrl(QStringLiteral("https://%1.example/mcp").arg(QString::number(qHash(name))));
    server.discovered = discovered;
    for (int i = 0; i < tools; ++i)
        server.tools.append(MCPFunction{QStringLiteral("t%1").arg(i), QString(), QByteArrayLiteral("{\"type\":\"object\"}")});
    return server;
}

QStringList names(const QList<MCPServer>& servers)
{
    QStringList list;
    for (const MCPServer& server : servers)
        list.append(server.name);
    return list;
}

// A server is listed when its flag is true, even with no tools (Alpha), or when the flag is not
// set but tools are there (server 9). A false flag rules it out whatever it holds.
TEST(CustomizationSidebarInstalled, DiscoveredServersByNameAsAFileBrowserSortsThem)
{
    const MCPServer ten = record(QStringLiteral("Server 10"), true, 1);
    const MCPServer nine = record(QStringLiteral("server 9"), std::nullopt, 2);
    const MCPServer alpha = record(QStringLiteral("Alpha"), true, 0);
    const MCPServer refused = record(QStringLiteral("Beta"), false, 3);      // said no: left out even with tools
    const MCPServer untried = record(QStringLiteral("Gamma"), std::nullopt, 0);  // no flag, no tools
    // Case is ignored and digits compare as numbers, so 9 comes before 10. A plain comparison
    // would put "Server 10" before "server 9", both for its capital and for its 1.
    EXPECT_EQ(names(CustomizationSidebar::installed({ten, nine, alpha, refused, untried})),
              QStringList({QStringLiteral("Alpha"), QStringLiteral("server 9"), QStringLiteral("Server 10")}));

    // Names that compare equal keep the registry's order.
    MCPServer upper = record(QStringLiteral("Same"), true, 0);
    MCPServer lower = record(QStringLiteral("same"), true, 0);
    // Passed with the lower-case name first, the opposite of what a case-sensitive comparison
    // would give, so a tie-break by case would show.
    const QList<MCPServer> kept = CustomizationSidebar::installed({lower, upper});
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].id, lower.id);
}

// The registry and the drive account are held by pointer because they are built only after seed()
// has filled the defaults. Home and keychain come first and so outlive both.
class CustomizationSidebarTest : public ::testing::Test {
protected:
    TempHome home;
    InMemoryKeychain keychain;
    std::unique_ptr<MCPTools> tools;
    std::unique_ptr<DriveLibraryAccount> drive;
    CustomizationNavigation navigation;

    // Must run before a sidebar or an upkeep is built, since the tests dereference both pointers,
    // which are null until then.
    void seed(const QList<MCPServer>& servers)
    {
        QJsonArray array;
        for (const MCPServer& server : servers)
            array.append(server.toJson());
        home.defaults().setValue(MCPTools::storageKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
        // Written explicitly so that the browser is off at the start, whatever a missing value
        // would mean.
        home.defaults().setValue(MCPTools::browserConnectedKey, false);
        tools = std::make_unique<MCPTools>(home.defaults(), keychain);
        drive = std::make_unique<DriveLibraryAccount>(keychain, home.defaults());
    }
    // Returns the accessible names of the rows, which the tests compare as a whole list, so order
    // and number count too.
    QStringList rows(const QWidget& sidebar) const
    {
        QStringList titles;
        for (const QPushButton* row : sidebar.findChildren<QPushButton*>(QStringLiteral("CustomizationRow")))
            titles.append(row->accessibleName());
        return titles;
    }
};

TEST_F(CustomizationSidebarTest, TheInstalledListAndItsEmptyNote)
{
    seed({});
    CustomizationSidebar sidebar(navigation, *tools, *drive);
    QApplication::processEvents();
    // The two fixed entries are there even with nothing installed. The browser then adds a third
    // row, and that alone is enough to remove the empty note.
    EXPECT_EQ(rows(sidebar), QStringList({QStringLiteral("插件"), QStringLiteral("技能")}));
    EXPECT_TRUE(sidebar.findChild<QLabel*>(QStringLiteral("CustomizationNone")));
    tools->setBrowserConnected(true);
    QApplication::processEvents();
    EXPECT_EQ(rows(sidebar), QStringList({QStringLiteral("插件"), QStringLiteral("技能"), QStringLiteral("浏览器")}));
    QApplication::processEvents();
    EXPECT_FALSE(sidebar.findChild<QLabel*>(QStringLiteral("CustomizationNone")));

    // The search button shows the catalog and asks for the search field.
    navigation.setSelection(CustomizationSelection::skills());
    sidebar.findChild<QToolButton*>(QStringLiteral("CustomizationSearch"))->click();
    EXPECT_EQ(navigation.selection(), CustomizationSelection::catalog());
    EXPECT_TRUE(navigation.focusRequest());
}

TEST_F(CustomizationSidebarTest, AGoneSelectionReturnsToTheCatalog)
{
    const MCPServer kept = record(QStringLiteral("Kept"), true, 1);
    const MCPServer shown = record(QStringLiteral("Shown"), true, 1);
    seed({kept, shown});
    // Nothing but the upkeep links registry and navigation here; no sidebar is built in this test.
    CustomizationUpkeep upkeep(navigation, *tools, *drive);

    navigation.setSelection(CustomizationSelection::server(shown.id));
    navigation.setQuery(QStringLiteral("typed"));
    // The record is read from the registry again at the moment of removal.
    async::runBlocking(tools->remove(*tools->server(kept.id)));  // another server: nothing changes
    EXPECT_EQ(navigation.selection(), CustomizationSelection::server(shown.id));
    EXPECT_EQ(navigation.query(), QStringLiteral("typed"));
    // The query goes together with the selection, so text typed on the removed server's page does
    // not carry over to the catalog.
    async::runBlocking(tools->remove(*tools->server(shown.id)));
    EXPECT_EQ(navigation.selection(), CustomizationSelection::catalog());
    EXPECT_TRUE(navigation.query().isEmpty());

    // The browser switched off: only its own page is left.
    tools->setBrowserConnected(true);
    // The catalog is on show at this point, so switching the browser off has nothing to reset.
    tools->setBrowserConnected(false);
    EXPECT_EQ(navigation.selection(), CustomizationSelection::catalog());
    tools->setBrowserConnected(true);
    navigation.setSelection(CustomizationSelection::browser());
    navigation.setQuery(QStringLiteral("x"));
    tools->setBrowserConnected(false);
    EXPECT_EQ(navigation.selection(), CustomizationSelection::catalog());
    EXPECT_TRUE(navigation.query().isEmpty());

    // Away from the sidebar nothing is reset.
    upkeep.setActive([] { return false; });
    tools->setBrowserConnected(true);
    navigation.setSelection(CustomizationSelection::browser());
    tools->setBrowserConnected(false);
    // With the predicate returning false the browser page stays selected although the browser is
    // off.
    EXPECT_EQ(navigation.selection(), CustomizationSelection::browser());
}

}  // namespace
