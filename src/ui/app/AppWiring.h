#pragma once

class AppTurnStack;
class Browser;
class DesktopView;
class UserDefaults;
class Workspace;

// What every scene over a Workspace and its main window wires before it shows
// the window: the windowed app and the smoke run alike.
namespace appwiring {

// The studio context reads the verification records and the manual test runs.
void installStudioContext(Workspace& workspace);
void uninstallStudioContext();
// The modules of the window's areas (roles, review, projects, skins, library, Drive).
void registerModules();
// The customization desk over the stack's MCP registry and browser.
void installCustomization(AppTurnStack& stack, UserDefaults& defaults);
void uninstallCustomization();
// The right pane's docked browser and workbench, kept in step with the browser.
void wireBrowser(DesktopView& view, Browser& browser);
void unwireBrowser();

}  // namespace appwiring
