/*
 * Drives the customization module through a real main window, from its registration to the pages
 * it shows. The services are gathered first and installed into a module registry, which then moves
 * into the desktop view. A scripted local server is saved and discovered before the view exists,
 * so the sidebar has an entry to click. From there the test goes through the server page, the
 * skills, the catalog and the settings sheet, and ends by uninstalling the module.
 */
#include "base/Async.h"
// The customization area in the main window: registered, following the
// window's place, and the settings center's extensions page.
#include "../UiTestSupport.h"
#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "support/InMemoryKeychain.h"
#include "ui/customize/CustomizationDesk.h"
#include "ui/customize/CustomizationNavigation.h"
#include "ui/customize/CustomizationSidebar.h"
#include "ui/customize/CustomizeModule.h"
#include "ui/customize/MCPSettings.h"
#include "ui/customize/PluginCatalogDesk.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/app/AppTurnStack.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/window/DesktopModuleHost.h"
#include "ui/window/SettingsSheet.h"
#include "ui/app/TamselApp.h"
#include "CustomizeTestSupport.h"

#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(CustomizeModule, TheDeskAndSidebarFollowTheWindowsPlace)
{
    TamselApp::applyAppFont();
    uitest::WorkspaceHome home;
    // The workspace environment receives this object's address, so it is declared first and
    // outlives the workspace.
    InMemoryKeychain keychain;
    Workspace workspace(home.environment(&keychain));
    InterfaceSettings interface(home.home.defaults());
    QMainWindow window;
    AppTurnStack stack(workspace, home.home.defaults(), keychain, &window);
    async::runBlocking(workspace.load());
    DriveLibraryAccount drive(keychain, home.home.defaults());
    // Holds plain pointers to locals of this test; they have to stay alive as long as the module
    // uses them.
    customizemodule::Services services;
    services.tools = &stack.mcp();
    services.browser = &stack.browser();
    services.drive = &drive;
    services.defaults = &home.home.defaults();
    WindowServices windowServices;
    customizemodule::install(windowServices.modules, services);
    // Asked here because the registry is moved into the view further down and can't be relied on
    // afterwards.
    ASSERT_TRUE(windowServices.modules.has(Area::customize));

    MCPServer server = async::runBlocking(stack.mcp().saveLocal(std::nullopt, QStringLiteral("Scripted"),
                                             QUrl::fromLocalFile(customizetest::fakeServer()), {QStringLiteral("plain")}));
    // Saving alone does not tell which tools the server has; discovery does, and the sidebar lists
    // a server by that result.
    async::runBlocking(stack.mcp().discover(server.id));

    auto* view = new DesktopView(workspace, interface, std::move(windowServices), &window);
    // The window takes ownership of the view, so it is not deleted here.
    window.setCentralWidget(view);
    window.resize(1100, 760);
    window.show();
    uitest::settle();
    view->openArea(Area::customize);
    view->refreshNow();
    uitest::settle();
    ASSERT_TRUE(view->findChild<CustomizationDesk*>());
    auto* sidebar = view->findChild<CustomizationSidebar*>();
    ASSERT_TRUE(sidebar);
    EXPECT_TRUE(view->findChild<PluginCatalogDesk*>());

    // The sidebar's entry of the installed server opens its page, and the window remembers the place.
    QPushButton* entry = nullptr;
    // The rows share one object name and differ by accessible name, so the server's entry is found
    // by its title.
    for (QPushButton* row : sidebar->findChildren<QPushButton*>(QStringLiteral("CustomizationRow")))
        if (row->accessibleName() == QStringLiteral("Scripted"))
            entry = row;
    ASSERT_TRUE(entry);
    entry->click();
    uitest::settle();
    EXPECT_EQ(view->state().customization, CustomizationSelection::server(server.id));
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("PluginServerPage")));
    window.grab().save(uitest::grabFolder() + QStringLiteral("/customize-server.png"));

    // "技能" swaps in the skill desk.
    customizemodule::navigation(DesktopModuleHost::of(*view)).setSelection(CustomizationSelection::skills());
    uitest::settle();
    // findChild also finds hidden widgets, so this shows that the catalog desk has really left the
    // tree and is not merely covered.
    EXPECT_FALSE(view->findChild<PluginCatalogDesk*>());
    customizemodule::navigation(DesktopModuleHost::of(*view)).setSelection(CustomizationSelection::catalog());
    uitest::settle();
    window.grab().save(uitest::grabFolder() + QStringLiteral("/customize-catalog.png"));

    // The settings center's extensions page is the MCP server settings on the first server.
    SettingsSheet sheet(workspace, interface, &window, {});
    sheet.open(SettingsPage::extensions);
    uitest::settle();
    auto* settings = sheet.view()->findChild<MCPSettings*>();
    ASSERT_TRUE(settings);
    // No server was asked for; the only one registered is also the first.
    EXPECT_EQ(settings->selection(), server.id);
    sheet.close();
    uitest::settle();
    // Runs while the services handed to install() are still alive, as they are destroyed only when
    // the test returns.
    customizemodule::uninstall();
}

}  // namespace
