#pragma once

#include <QCoroTask>
#include <QString>
#include <QUuid>
#include <functional>

class Browser;
class CustomizationNavigation;
class CustomizeHost;
class DriveLibraryAccount;
class MCPTools;
class ModuleRegistry;
class QWidget;
class UserDefaults;

// The customization area of the main window: registers its page and sidebar
// and keeps one navigation per window, in step with the window's place.
namespace customizemodule {

struct Services {
    MCPTools* tools = nullptr;
    Browser* browser = nullptr;
    DriveLibraryAccount* drive = nullptr;
    UserDefaults* defaults = nullptr;
    std::function<void()> chromePrepare;
    std::function<QCoro::Task<QString>()> chromeDiagnosis;
};

// Registers Area::customize in modules with these services (the last given serve).
void install(ModuleRegistry& modules, Services services);
// Forgets the services; the area's factories then make nothing.
void uninstall();
// The window's navigation, made on first use and kept as the host's child.
CustomizationNavigation& navigation(CustomizeHost& host);
// Whether the registry holds the server; false before install.
bool hasServer(const QUuid& id);
// The MCP server settings for the settings center's extensions page; none before install.
QWidget* settingsPage(std::function<void()> dismiss, QWidget* parent = nullptr);

}  // namespace customizemodule
