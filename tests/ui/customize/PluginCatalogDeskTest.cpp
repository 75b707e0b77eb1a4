/*
 * Drives a PluginCatalogDesk through its public methods and its named child widgets, and checks
 * both what it shows and what it stores. The fixture builds the desk over a temporary home, an
 * in-memory keychain, a server registry and a drive account, with hooks that record browser
 * openings and stand in for the Chrome steps. Tests put stored state in place first, call make(),
 * then act through clicks, the desk or the shared navigation object. Results come back through the
 * desk's status, its sheet, the selection and the stored defaults. Steps that finish
 * asynchronously are awaited by polling a condition before the assertions.
 */
#include "ui/customize/PluginCatalogDesk.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "support/InMemoryKeychain.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "ui/customize/CustomizationNavigation.h"
#include "ui/customize/PluginConnectSheet.h"
#include "ui/kit/LazyRows.h"
#include "CustomizeTestSupport.h"
#include "../UiTestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using customizetest::fakeServer;
using customizetest::waitUntil;

namespace {

// Declaration order matters here: members are destroyed in reverse, so the desk goes before the
// navigation, drive and registry it points to, and those go before the keychain and defaults they
// were built over.
class PluginCatalogDeskTest : public ::testing::Test {
protected:
    TempHome home;
    InMemoryKeychain keychain;
    std::unique_ptr<MCPTools> tools;
    std::unique_ptr<DriveLibraryAccount> drive;
    CustomizationNavigation navigation;
    std::unique_ptr<PluginCatalogDesk> desk;
    QList<std::optional<QUrl>> opened;
    // Counts successful preparations only, since the hook throws before the increment when
    // prepareFailure is set.
    int prepared = 0;
    std::optional<QString> prepareFailure;
    QString diagnosis = QStringLiteral("桥接未安装。");

    void SetUp() override
    {
        // Written before the registry is built over the same defaults, so each test begins with
        // the browser stored as not connected.
        home.defaults().setValue(MCPTools::browserConnectedKey, false);
        tools = std::make_unique<MCPTools>(home.defaults(), keychain);
        drive = std::make_unique<DriveLibraryAccount>(keychain, home.defaults());
    }

    // Hands the desk raw pointers to tools and drive. A test that replaces either one has to do so
    // before this call, or the desk would keep a pointer to a destroyed object.
    PluginCatalogDesk& make(int width = 700)
    {
        PluginCatalogDesk::Services services;
        services.tools = tools.get();
        services.drive = drive.get();
        services.defaults = &home.defaults();
        services.openBrowser = [this](const std::optional<QUrl>& url) { opened.append(url); };
        // The hooks capture the fixture and read its fields when called, so a test can still set
        // prepareFailure or diagnosis after the desk exists.
        services.chromePrepare = [this] {
            if (prepareFailure)
                throw WorkspaceError(*prepareFailure);
            ++prepared;
        };
        services.chromeDiagnosis = [this]() -> QCoro::Task<QString> { co_return QString(diagnosis); };
        desk = std::make_unique<PluginCatalogDesk>(navigation, services);
        desk->resize(width, 700);
        desk->show();
        // Delivers the pending show and layout events, so that sizes and visibility are settled
        // before a test reads them.
        QApplication::processEvents();
        return *desk;
    }

    // Collects the ids of the catalog cells on show by cutting the eight-character prefix from the
    // object name: "Catalog-docs" gives "docs".
    QStringList cells() const
    {
        QStringList ids;
        // isVisibleTo() asks about visibility relative to the desk, so the answer does not depend
        // on whether the desk's own window is on screen.
        for (const QWidget* cell : desk->findChildren<QWidget*>())
            if (cell->objectName().startsWith(QStringLiteral("Catalog-")) && cell->isVisibleTo(desk.get()))
                ids.append(cell->objectName().mid(8));
        return ids;
    }
    QStringList sectionTitles() const
    {
        QStringList titles;
        for (const QLabel* label : desk->findChildren<QLabel*>(QStringLiteral("PluginSection")))
            if (label->isVisibleTo(desk.get()))
                titles.append(label->text());
        return titles;
    }
    QWidget* cell(const QString& id) const { return desk->findChild<QWidget*>(QStringLiteral("Catalog-") + id); }
    // Saves a server that runs the fake server program and blocks until that is done. The returned
    // record is a copy from that moment; later changes have to be read through tools->server(id).
    MCPServer local(const QString& name, const QStringList& arguments = {QStringLiteral("plain")})
    {
        return async::runBlocking(tools->saveLocal(std::nullopt, name, QUrl::fromLocalFile(fakeServer()), arguments));
    }
    // Saves a server by its address without asking it for tools, so the address need not answer.
    MCPServer remote(const QString& name, const QString& address)
    {
        return async::runBlocking(tools->save(std::nullopt, name, address, QString(), false));
    }
    // A stored record with its discovery state and tool names.
    static MCPServer record(const QString& name, const QString& address, std::optional<bool> discovered,
                            const QStringList& toolNames)
    {
        MCPServer server;
        // Fresh ids on each call keep two records apart even when they share a name or an
        // endpoint. The record is in memory only until seed() stores it.
        server.id = QUuid::createUuid();
        server.revision = QUuid::createUuid();
        server.name = name;
        server.endpoint = QUrl(address);
        server.discovered = discovered;
        for (const QString& tool : toolNames)
            server.tools.append(MCPFunction{tool, QString(), QByteArrayLiteral("{\"type\":\"object\"}")});
        return server;
    }
    // The registry anew over these stored servers.
    void seed(const QList<MCPServer>& servers)
    {
        QJsonArray array;
        for (const MCPServer& server : servers)
            array.append(server.toJson());
        // The registry is rebuilt after the write so that it starts from these records, in list
        // order. This replaces tools, so it belongs before make().
        home.defaults().setValue(MCPTools::storageKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
        tools = std::make_unique<MCPTools>(home.defaults(), keychain);
    }
    // Both the lookup and the endpoint are dereferenced unchecked, so the id must name a catalog
    // plugin that has an endpoint.
    QString endpoint(const QString& id) const { return CatalogPlugin::find(id)->endpoint->toString(); }
};

TEST_F(PluginCatalogDeskTest, TheLayoutFollowsThePageWidth)
{
    struct Row {
        int width;
        int columns;
        int padding;
        bool wide;
    };
    // The widths come in pairs on either side of each limit: the second column starts at 525, the
    // wider padding at 530 and the wide header at 670. Each step changes one value and leaves the
    // other two as they were.
    const Row rows[] = {{524, 1, 18, false}, {525, 2, 18, false}, {529, 2, 18, false},
                        {530, 2, 30, false}, {669, 2, 30, false}, {670, 2, 30, true}};
    // One desk is built at a width outside the table and then resized, so the test covers the
    // change of layout and not just the first one.
    make(600);
    for (const Row& row : rows) {
        desk->resize(row.width, 700);
        QApplication::processEvents();
        EXPECT_EQ(desk->columns(), row.columns) << row.width;
        EXPECT_EQ(desk->sidePadding(), row.padding) << row.width;
        EXPECT_EQ(desk->wideHeader(), row.wide) << row.width;
        const QWidget* search = desk->findChild<QWidget*>(QStringLiteral("PluginSearchBox"));
        // The search box has width limits to check only under the wide header.
        if (row.wide) {
            EXPECT_GE(search->width(), 120) << row.width;
            EXPECT_LE(search->width(), 225) << row.width;
        }
    }
}

TEST_F(PluginCatalogDeskTest, SearchShowsTheMatchingRowsAndSaysWhenNothingMatches)
{
    // The first server is at an address the catalog does not know and so gets a custom row. The
    // second shares the Gmail plugin's endpoint and is represented by that plugin's cell.
    const MCPServer own = remote(QStringLiteral("My Tools"), QStringLiteral("https://tools.example.org/mcp"));
    remote(QStringLiteral("Gmail copy"), endpoint(QStringLiteral("gmail")));
    make();
    EXPECT_EQ(cells().size(), 14);
    EXPECT_EQ(sectionTitles(), QStringList({QStringLiteral("热门"), QStringLiteral("效率工具"), QStringLiteral("自定义连接")}));
    EXPECT_EQ(desk->findChildren<QWidget*>(QStringLiteral("PluginCustomRow")).size(), 1);  // the Gmail endpoint is no custom row
    EXPECT_FALSE(desk->findChild<QWidget*>(QStringLiteral("PluginNoResults")));

    struct Row {
        QString query;
        QStringList cells;
        bool custom;
        bool none;
    };
    // The queries cover a name in mixed scripts, a match that ignores case, a match on the address
    // alone ("tools.example" is not in the name "My Tools"), and no match.
    const Row rows[] = {
        {QStringLiteral("google 文档"), {QStringLiteral("docs")}, false, false},
        {QStringLiteral("GMAIL"), {QStringLiteral("gmail")}, false, false},
        {QStringLiteral("tools.example"), {}, true, false},
        {QStringLiteral("zzzz-nothing"), {}, false, true},
    };
    for (const Row& row : rows) {
        desk->searchField()->setText(row.query);
        QApplication::processEvents();
        // Text typed into the field must arrive in the navigation's query, which is where the
        // search is shared.
        EXPECT_EQ(navigation.query(), row.query);
        EXPECT_EQ(cells(), row.cells) << row.query.toStdString();
        EXPECT_EQ(desk->findChildren<QWidget*>(QStringLiteral("PluginCustomRow")).size(), row.custom ? 1 : 0)
            << row.query.toStdString();
        EXPECT_EQ(desk->findChild<QWidget*>(QStringLiteral("PluginNoResults")) != nullptr, row.none) << row.query.toStdString();
    }
    // Only the second section matches: the first goes with its label.
    QString productivity;
    // Picks the first plugin of the second section whose name matches nothing in the first, rather
    // than fixing a name that a change to the catalog could make match both.
    for (const CatalogPlugin& plugin : CatalogPlugin::all())
        if (plugin.section == QStringLiteral("效率工具") && productivity.isEmpty()
            && PluginCatalogDesk::sectionPlugins(QStringLiteral("热门"), plugin.name).isEmpty())
            productivity = plugin.name;
    // An empty name would be an empty query, which shows both sections and would make the checks
    // below meaningless.
    ASSERT_FALSE(productivity.isEmpty());
    // This time the query is set on the navigation instead of typed; clearing it there further
    // down must empty the field too.
    navigation.setQuery(productivity);
    QApplication::processEvents();
    EXPECT_FALSE(sectionTitles().contains(QStringLiteral("热门")));
    EXPECT_TRUE(sectionTitles().contains(QStringLiteral("效率工具")));
    navigation.setQuery(QString());
    EXPECT_TRUE(desk->searchField()->text().isEmpty());
    EXPECT_EQ(own.name, QStringLiteral("My Tools"));
}

TEST_F(PluginCatalogDeskTest, CellsAndChoicesFollowTheFirstServerOnAnEndpoint)
{
    // Two records on one endpoint, the first never discovered and the second discovered. Their
    // order in the stored list is part of the case.
    MCPServer first = record(QStringLiteral("Gmail"), endpoint(QStringLiteral("gmail")), std::nullopt, {});
    MCPServer second = record(QStringLiteral("Gmail 2"), endpoint(QStringLiteral("gmail")), true, {});
    seed({first, second});
    make();
    QWidget* gmail = cell(QStringLiteral("gmail"));
    // The cell shows the state of the first record: a plus and the label for connecting, although
    // the second is already discovered.
    EXPECT_EQ(gmail->property("symbol").toString(), QStringLiteral("plus"));
    EXPECT_EQ(gmail->accessibleName(), QStringLiteral("连接 Gmail"));
    // Choosing the plugin goes to the page of the second, discovered record and opens no connect
    // sheet.
    desk->select(*CatalogPlugin::find(QStringLiteral("gmail")));
    EXPECT_EQ(navigation.selection(), CustomizationSelection::server(second.id));
    EXPECT_FALSE(desk->sheet());
    EXPECT_EQ(first.name, QStringLiteral("Gmail"));
}

TEST_F(PluginCatalogDeskTest, AppServedPluginsSwitchOrOpenTheirPages)
{
    make();
    desk->select(*CatalogPlugin::find(QStringLiteral("browser")));
    EXPECT_TRUE(tools->browserConnected());
    // The live registry and the stored value are checked separately, as a change held only in
    // memory would be lost at the next start.
    EXPECT_EQ(home.defaults().boolean(MCPTools::browserConnectedKey), true);
    EXPECT_EQ(navigation.selection(), CustomizationSelection::browser());
    EXPECT_FALSE(desk->sheet());
    EXPECT_TRUE(desk->findChild<QWidget*>(QStringLiteral("PluginBrowserPage")));

    // Disconnecting leaves for the catalog with an empty search.
    navigation.setQuery(QStringLiteral("x"));
    desk->findChild<QPushButton*>(QStringLiteral("PluginBrowserDisconnect"))->click();
    EXPECT_FALSE(tools->browserConnected());
    EXPECT_EQ(home.defaults().boolean(MCPTools::browserConnectedKey), false);
    EXPECT_EQ(navigation.selection(), CustomizationSelection::catalog());
    EXPECT_TRUE(navigation.query().isEmpty());

    // The drive, not connected, opens the connect sheet rather than the account sheet.
    desk->select(*CatalogPlugin::find(QStringLiteral("drive")));
    ASSERT_TRUE(desk->sheet());
    // The kind is checked as well as the id because the drive's account dialog also has the id
    // "drive", so the id alone could not tell the two apart.
    EXPECT_EQ(desk->sheet()->kind, PluginCatalogDesk::Dialog::Kind::connect);
    EXPECT_EQ(desk->sheet()->id(), QStringLiteral("drive"));
    desk->setSheet(std::nullopt);

    desk->select(*CatalogPlugin::find(QStringLiteral("chrome")));
    EXPECT_EQ(navigation.selection(), CustomizationSelection::chrome());
    auto* prepare = desk->findChild<QPushButton*>(QStringLiteral("PluginChromePrepare"));
    EXPECT_EQ(prepare->text(), QStringLiteral("准备并安装 Chrome 扩展"));
    // The hook runs within the click, so its count and the prepared flag can be checked at once.
    // The status needs a wait because the diagnosis comes from a coroutine task.
    prepare->click();
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(tools->chromePrepared());
    // Then the status names what is still missing, as the check does.
    const QString after = QStringLiteral("本机连接已准备好。加载扩展后，Tamsel 操作你当前的网页标签页，或在它自己打开的标签页中浏览。\n") +
                          PluginCatalogDesk::extensionsPageCopied + u'\n' + diagnosis;
    waitUntil([&] { return desk->status() == after; });
    // Repeating the comparison after the wait makes a mismatch print both texts.
    EXPECT_EQ(desk->status().value_or(QString()).toStdString(), after.toStdString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("chrome://extensions/"));
    // The button is looked up anew instead of through the earlier pointer, so the check holds even
    // if the page was rebuilt when the state changed.
    EXPECT_EQ(desk->findChild<QPushButton*>(QStringLiteral("PluginChromePrepare"))->text(),
              QStringLiteral("打开扩展管理页和安装文件夹"));
}

TEST_F(PluginCatalogDeskTest, TheChromeCheckAndAFailedPreparationReportInTheStatus)
{
    // Selected before the desk exists, so the desk must open straight on the Chrome page.
    navigation.setSelection(CustomizationSelection::chrome());
    make();
    // With this set the hook throws. The message must become the whole status, and both the
    // prepared flag and the button's first label must stay as they were.
    prepareFailure = QStringLiteral("无法写入本机连接文件。");
    desk->findChild<QPushButton*>(QStringLiteral("PluginChromePrepare"))->click();
    EXPECT_EQ(desk->status(), QStringLiteral("无法写入本机连接文件。"));
    EXPECT_FALSE(tools->chromePrepared());
    EXPECT_EQ(desk->findChild<QPushButton*>(QStringLiteral("PluginChromePrepare"))->text(), QStringLiteral("准备并安装 Chrome 扩展"));
    desk->findChild<QPushButton*>(QStringLiteral("PluginChromeCheck"))->click();
    // The check alone reports the bare diagnosis, without the preparation text in front of it.
    waitUntil([&] { return desk->status() == diagnosis; });
    EXPECT_EQ(desk->status(), diagnosis);
}

TEST_F(PluginCatalogDeskTest, TheDrivePageSwitchesDriveSearchInChats)
{
    // The connected flag is stored first and the account rebuilt over it, all before make() takes
    // the pointer. A connected drive then leads to its own page, where an unconnected one opens
    // the connect sheet.
    home.defaults().setValue(DriveLibraryAccount::connectedKey, true);
    drive = std::make_unique<DriveLibraryAccount>(keychain, home.defaults());
    ASSERT_TRUE(drive->connected());
    make();
    desk->select(*CatalogPlugin::find(QStringLiteral("drive")));
    EXPECT_EQ(navigation.selection(), CustomizationSelection::drive());
    auto* chat = desk->findChild<QCheckBox*>(QStringLiteral("PluginDriveChat"));
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->isChecked());  // on while the key is absent
    chat->click();
    // Switching off stores an explicit false, which is distinct from the absent key that counts as
    // on.
    EXPECT_EQ(home.defaults().boolean(PluginCatalogDesk::driveChatKey), false);
    desk->findChild<QPushButton*>(QStringLiteral("PluginDriveAccount"))->click();
    ASSERT_TRUE(desk->sheet());
    EXPECT_EQ(desk->sheet()->id(), QStringLiteral("drive"));
    desk->setSheet(std::nullopt);
}

TEST_F(PluginCatalogDeskTest, DialogsAreKnownByTheirIds)
{
    const QUuid id = QUuid::createUuid();
    using D = PluginCatalogDesk::Dialog;
    EXPECT_EQ(D::manage(std::nullopt).id(), QStringLiteral("settings"));
    // A server's dialog id is its UUID in upper case without braces, so dialogs for different
    // servers have different ids. With no server the id is the fixed word "settings".
    EXPECT_EQ(D::manage(id).id(), id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_NE(D::manage(id).id(), D::manage(QUuid::createUuid()).id());
    EXPECT_EQ(D::addCustom().id(), QStringLiteral("custom"));
    EXPECT_EQ(D::drive().id(), QStringLiteral("drive"));
    EXPECT_EQ(D::connect(*CatalogPlugin::find(QStringLiteral("slack"))).id(), QStringLiteral("slack"));
}

TEST_F(PluginCatalogDeskTest, TheGitHubSheetOffersItsWebPageAndClosesBeforeOpeningIt)
{
    make();
    desk->setSheet(PluginCatalogDesk::Dialog::connect(*CatalogPlugin::find(QStringLiteral("github"))));
    auto* sheet = qobject_cast<PluginConnectSheet*>(desk->sheetView());
    ASSERT_TRUE(sheet);
    // Without a sign-in configured the attempt fails and the sheet says why.
    waitUntil([&] { return sheet->issue().has_value(); });
    ASSERT_TRUE(sheet->issue());
    auto* web = sheet->findChild<QPushButton*>(QStringLiteral("PluginConnectGitHub"));
    ASSERT_TRUE(web && web->isVisibleTo(sheet));
    // The button shows its whole label.
    QApplication::processEvents();
    // The size hint and the measured text are checked separately: the second also demands 24
    // pixels beyond the label itself, so a label that only just fits would fail.
    EXPECT_GE(web->width(), web->sizeHint().width());
    EXPECT_GE(web->width(), web->fontMetrics().horizontalAdvance(web->text()) + 24) << "room around the label";
    EXPECT_GE(web->height(), web->sizeHint().height());
    // The button's corner is mapped into the sheet's coordinates to prove that the whole button
    // lies inside the sheet and is not cut off at an edge.
    EXPECT_TRUE(sheet->rect().contains(QRect(web->mapTo(sheet, QPoint(0, 0)), web->size())));
    // Saves a picture for looking at; nothing is asserted on it.
    sheet->grab().save(uitest::grabFolder() + QStringLiteral("/plugin-connect-github.png"));
    EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("PluginConnectClose"))->text(), QStringLiteral("关闭"));
    web->click();
    // After the click the sheet is gone and exactly one address, the GitHub home page, has reached
    // the openBrowser hook.
    EXPECT_FALSE(desk->sheet());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), PluginConnectSheet::githubHome());

    desk->setSheet(PluginCatalogDesk::Dialog::connect(*CatalogPlugin::find(QStringLiteral("slack"))));
    auto* slack = qobject_cast<PluginConnectSheet*>(desk->sheetView());
    // Waits for the failed state first, since that is the state in which the GitHub sheet offered
    // its web button. Another plugin's sheet must not have one there.
    waitUntil([&] { return slack->issue().has_value(); });
    EXPECT_FALSE(slack->findChild<QPushButton*>(QStringLiteral("PluginConnectGitHub")));
}

TEST_F(PluginCatalogDeskTest, RetryAndCloseCancelTheRunningSignIn)
{
    // The counters are shared pointers so that the login hook, which the registry keeps beyond
    // this test's body, owns what it counts into.
    auto logins = std::make_shared<int>(0);
    auto cancelled = std::make_shared<int>(0);
    MCPTools::PluginHooks hooks;
    hooks.login = [logins, cancelled](QString, CancellationToken cancel) -> QCoro::Task<DriveGrant> {
        ++*logins;
        try {
            // The sleep is far longer than the test, so in practice a login ends only through its
            // cancellation token, and the cancelled count tells how many were stopped.
            co_await async::sleep(std::chrono::hours(1), cancel);
        } catch (const Cancelled&) {
            ++*cancelled;
            // Rethrown so that the caller sees a cancellation; falling through would hand back an
            // empty grant as if the sign-in had succeeded.
            throw;
        }
        co_return DriveGrant{};
    };
    tools->setPluginHooks(hooks);
    int connected = 0;
    // The sheet is built directly, without a desk, and its last argument counts completed
    // connections.
    PluginConnectSheet sheet(*CatalogPlugin::find(QStringLiteral("slack")), *tools, {},
                             [&connected](const CustomizationSelection&) { ++connected; });
    // The constructor alone starts the first login; no event loop has to run in between.
    EXPECT_EQ(*logins, 1);
    EXPECT_FALSE(sheet.issue());
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("PluginConnectWaiting"))->text(),
              QStringLiteral("请在浏览器中登录并授权，完成后会自动更新连接。"));
    sheet.retry();
    // Retry stops the first login and starts a second, giving two logins, one cancellation and
    // attempt number 1, as attempts count from zero.
    waitUntil([&] { return *logins == 2; });
    EXPECT_EQ(*cancelled, 1);
    EXPECT_EQ(sheet.attempt(), 1);
    EXPECT_FALSE(sheet.issue());
    sheet.reject();
    waitUntil([&] { return *cancelled == 2; });
    EXPECT_EQ(*cancelled, 2);
    // Closing cancels the second login as well. Neither cancellation may count as a connection or
    // show up as an issue.
    EXPECT_EQ(connected, 0);
    EXPECT_FALSE(sheet.issue());

    // For this plugin the waiting text speaks of fetching tools and not of signing in through the
    // browser.
    PluginConnectSheet learn(*CatalogPlugin::find(QStringLiteral("learn")), *tools, {}, {});
    EXPECT_EQ(learn.findChild<QLabel*>(QStringLiteral("PluginConnectWaiting"))->text(), QStringLiteral("正在获取可用工具…"));
}

TEST_F(PluginCatalogDeskTest, RefreshGoesThroughTheEnabledServersOneByOne)
{
    local(QStringLiteral("One"));
    local(QStringLiteral("Two"));
    local(QStringLiteral("Three"));
    const MCPServer off = local(QStringLiteral("Off"));
    // The disabled server stays in the list passed to refresh(), so leaving it out is the desk's
    // work. Of four servers, three are counted in the status.
    tools->setEnabled(false, off.id);
    make();
    desk->refresh(tools->servers());
    // refresh() sets the running state before it returns and clears the previous status, which is
    // why both can be checked without a wait.
    EXPECT_TRUE(desk->refreshing());
    EXPECT_FALSE(desk->status());
    desk->refresh(tools->servers());  // a second start while one runs does nothing
    waitUntil([&] { return !desk->refreshing(); }, 2000);
    EXPECT_EQ(desk->status(), QStringLiteral("已更新 3 个连接的工具。"));
    // A server never asked may have no discovery state at all, so absent and false are treated
    // alike here.
    EXPECT_FALSE(tools->server(off.id)->discovered.value_or(false));
    EXPECT_TRUE(tools->server(off.id)->tools.isEmpty());

    // A failing server gives only its own line; the others are still refreshed.
    const MCPServer broken = local(QStringLiteral("Broken"), {QStringLiteral("exit-at-once")});
    desk->refresh(tools->servers());
    waitUntil([&] { return !desk->refreshing(); }, 2000);
    ASSERT_TRUE(desk->status());
    EXPECT_TRUE(desk->status()->startsWith(QStringLiteral("Broken · "))) << desk->status()->toStdString();
    // No line break means that the servers that succeeded add no line of their own beside the
    // failure.
    EXPECT_FALSE(desk->status()->contains(QLatin1Char('\n')));
    EXPECT_EQ(broken.name, QStringLiteral("Broken"));

    // Choosing another page clears the result; typing does not.
    desk->setStatus(QStringLiteral("kept"));
    navigation.setQuery(QStringLiteral("a"));
    EXPECT_EQ(desk->status(), QStringLiteral("kept"));
    navigation.setSelection(CustomizationSelection::skills());
    EXPECT_FALSE(desk->status());

    // With nothing to refresh the answer is set within the call, so no wait is needed.
    desk->refresh({});
    EXPECT_EQ(desk->status(), QStringLiteral("当前没有可刷新的 MCP 连接。"));
}

TEST_F(PluginCatalogDeskTest, AServerPageShowsItsToolsAndRemovalReturnsToTheCatalog)
{
    MCPServer server = local(QStringLiteral("Scripted"));
    // Discovery runs before the page is built, so that the page has the fake server's three tools
    // to list.
    async::runBlocking(tools->discover(server.id));
    navigation.setSelection(CustomizationSelection::server(server.id));
    make();
    ASSERT_TRUE(desk->findChild<QWidget*>(QStringLiteral("PluginServerPage")));
    EXPECT_EQ(desk->findChild<QLabel*>(QStringLiteral("PluginServerAddress"))->text(), fakeServer());
    EXPECT_TRUE(desk->findChild<QPushButton*>(QStringLiteral("PluginServerSettings")));
    // A server run as a local program has no sign-in to repeat, so the page has no button for it.
    EXPECT_FALSE(desk->findChild<QPushButton*>(QStringLiteral("PluginReauthorize")));
    EXPECT_EQ(desk->findChild<QLabel*>(QStringLiteral("PluginServerToolsTitle"))->text(), QStringLiteral("可提供给对话的工具 · 3"));
    EXPECT_EQ(desk->findChildren<QWidget*>(QStringLiteral("PluginServerTool")).size(), 3);

    desk->findChild<QCheckBox*>(QStringLiteral("PluginServerEnabled"))->click();
    EXPECT_FALSE(tools->server(server.id)->enabled);
    // The title counts the tools offered to chats, so disabling the server brings it to 0 though
    // the server itself is still configured.
    EXPECT_EQ(desk->findChild<QLabel*>(QStringLiteral("PluginServerToolsTitle"))->text(), QStringLiteral("可提供给对话的工具 · 0"));

    navigation.setQuery(QStringLiteral("left over"));
    desk->findChild<QPushButton*>(QStringLiteral("PluginServerRemove"))->click();
    // The button only raises the question; the server is removed when confirmRemoval() is called.
    ASSERT_TRUE(desk->removalAlert());
    EXPECT_EQ(desk->removalAlert()->text(), QStringLiteral("移除插件连接？"));
    EXPECT_EQ(desk->removalAlert()->informativeText(), QStringLiteral("移除「Scripted」后，本机将删除其连接设置和访问令牌。"));
    desk->confirmRemoval();
    EXPECT_FALSE(tools->server(server.id));
    EXPECT_EQ(navigation.selection(), CustomizationSelection::catalog());
    // The leftover query must be cleared too, or the catalog would come back filtered.
    EXPECT_TRUE(navigation.query().isEmpty());

    // A selection of a server no longer configured shows the catalog.
    navigation.setSelection(CustomizationSelection::server(server.id));
    EXPECT_TRUE(desk->findChild<QWidget*>(QStringLiteral("PluginCatalogPage")));
}

TEST_F(PluginCatalogDeskTest, AServerPageOfManyToolsBuildsWhatIsInSight)
{
    QTemporaryDir folder;
    // The arguments make the fake server offer 512 tools, all with the same description. That
    // sameness gives equal rows, on which the height check below relies.
    MCPServer server = local(QStringLiteral("Many"), {QStringLiteral("many"), folder.filePath(QStringLiteral("log")),
                                                      QStringLiteral("512"), QStringLiteral("Reads one item by its id.")});
    async::runBlocking(tools->discover(server.id));
    ASSERT_EQ(tools->server(server.id)->tools.size(), 512);
    navigation.setSelection(CustomizationSelection::server(server.id));
    make();
    auto* rows = desk->findChild<LazyRows*>(QStringLiteral("PluginServerToolRows"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->count(), 512);
    // Heights are final only once the rows have been measured, so row sizes and the total are read
    // after this wait.
    waitUntil([&] { return rows->measured(); }, 2000);
    uitest::settle();
    ASSERT_TRUE(rows->measured());
    // Only a part of the 512 rows may exist as widgets, while the total height still accounts for
    // all of them.
    EXPECT_LE(rows->builtRows().size(), 70);
    // Each row its entry and the hairline under it, one under the other, all alike here.
    const int rowHeight = rows->row(0)->height();
    EXPECT_EQ(rows->height(), 512 * rowHeight);

    // The desk's scroll to its end builds the last rows in their places.
    auto* area = desk->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    uitest::settle();
    QWidget* last = rows->row(511);
    ASSERT_TRUE(last);
    // QRect::bottom() is the last pixel inside the rectangle, one less than top plus height, hence
    // the added 1 for the row to end exactly where the list does.
    EXPECT_EQ(last->geometry().bottom() + 1, rows->height());
    // Rows count from zero and tool names from one, so row 511 carries t512.
    EXPECT_EQ(last->findChild<QLabel*>(QStringLiteral("PluginServerToolName"))->text(), QStringLiteral("t512"));
    // The first row must have been released after the scroll; otherwise the number of built rows
    // would grow as the user moves through the list.
    EXPECT_FALSE(rows->row(0));
    EXPECT_LE(rows->builtRows().size(), 70);
}

TEST_F(PluginCatalogDeskTest, AFocusRequestPutsTheKeysIntoTheSearchField)
{
    make();
    navigation.search();
    // The desk clears the request once it has served it, so a cleared flag marks the moment when
    // the focus can be checked.
    waitUntil([&] { return !navigation.focusRequest(); });
    EXPECT_FALSE(navigation.focusRequest());
    // Asks the window which child holds its focus, which works even when the window is not the
    // active one, as can happen in a test run.
    EXPECT_EQ(desk->window()->focusWidget(), desk->searchField());
}

// The servers from npm that the mcp tests install into the build tree.
QString serversDir() { return QStringLiteral(TAMSEL_MCP_SERVERS_DIR); }
QString bin(const QString& name) { return serversDir() + QStringLiteral("/node_modules/.bin/") + name; }

// Listening on port 0 lets the system choose an unused port. The probe closes on return, which
// leaves the port for the server to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

TEST_F(PluginCatalogDeskTest, RefreshOfRealServersOverStdioAndHttp)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // Without node or either server program the test is skipped and not failed, since these are
    // installed separately.
    if (node.isEmpty() || !QFileInfo(bin(QStringLiteral("mcp-server-everything"))).isExecutable()
        || !QFileInfo(bin(QStringLiteral("mcp-server-filesystem"))).isExecutable())
        GTEST_SKIP() << "node or the npm MCP servers are not installed in " << serversDir().toStdString();
    const quint16 port = freePort();
    QProcess http;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PORT"), QString::number(port));
    http.setProcessEnvironment(env);
    // The output goes to the null device because nothing here reads it.
    http.setStandardOutputFile(QProcess::nullDevice());
    http.setStandardErrorFile(QProcess::nullDevice());
    http.start(node, {serversDir() + QStringLiteral("/node_modules/@modelcontextprotocol/server-everything/dist/index.js"),
                      QStringLiteral("streamableHttp")});
    ASSERT_TRUE(http.waitForStarted());
    bool listening = false;
    // A started process is not yet a listening one, so connections are tried until one succeeds.
    // Each of the 100 rounds takes up to 100 ms to connect and 100 ms of pause, about 20 seconds
    // at most.
    for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        listening = socket.waitForConnected(100);
        if (!listening)
            QThread::msleep(100);
    }
    // If this fails the test returns here, and the QProcess destructor kills the server.
    ASSERT_TRUE(listening);

    // Stays alive to the end of the test, because the file server is started with this folder as
    // its argument.
    QTemporaryDir allowed;
    async::runBlocking(tools->saveLocal(std::nullopt, QStringLiteral("Everything"), QUrl::fromLocalFile(bin(QStringLiteral("mcp-server-everything"))),
                     {QStringLiteral("stdio")}));
    remote(QStringLiteral("Everything HTTP"), QStringLiteral("http://127.0.0.1:%1/mcp").arg(port));
    async::runBlocking(tools->saveLocal(std::nullopt, QStringLiteral("Files"), QUrl::fromLocalFile(bin(QStringLiteral("mcp-server-filesystem"))),
                     {QFileInfo(allowed.path()).canonicalFilePath()}));
    make();
    desk->refresh(tools->servers());
    waitUntil([&] { return !desk->refreshing(); }, 6000);
    EXPECT_EQ(desk->status(), QStringLiteral("已更新 3 个连接的工具。"));
    // The status only counts servers, so each record is also checked for having received tools,
    // over standard input and output as well as HTTP.
    for (const MCPServer& server : tools->servers())
        EXPECT_FALSE(server.tools.isEmpty()) << server.name.toStdString();
    http.terminate();
    http.waitForFinished(3000);
}

}  // namespace
