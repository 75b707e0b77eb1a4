#pragma once

#include "ui/window/WindowServices.h"

class AppTurnStack;
class Browser;
class DesktopView;
class ModuleRegistry;
class UserDefaults;
class Workspace;

// What every scene over a Workspace and its main window wires before it shows
// the window: the windowed app and the smoke run alike.
namespace appwiring {

// The studio context reads the verification records and the manual test runs.
void installStudioContext(Workspace& workspace);
void uninstallStudioContext();
// The modules of the window's areas (tasks, schedules, roles, review, projects, skins, library, Drive).
void registerModules(ModuleRegistry& modules);
// The customization desk over the stack's MCP registry and browser.
void installCustomization(ModuleRegistry& modules, AppTurnStack& stack, UserDefaults& defaults);
void uninstallCustomization();
// What a window takes of the stack alone: the chat's turn operations and
// whether the in-app browser plugin is connected.
WindowServices stackServices(AppTurnStack& stack);
// What a main window over the stack's workspace is made with: every area's
// module, the chat's turn operations, and the right pane's workbench and
// docked browser.
WindowServices windowServices(AppTurnStack& stack, UserDefaults& defaults);
// Keeps the window's docked browser in step with the browser.
void wireBrowser(DesktopView& view, Browser& browser);

}  // namespace appwiring
