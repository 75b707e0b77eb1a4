/*
 * Ties the customization area to the window's registry. install() keeps the services in one slot
 * for the whole process and registers factories, which read that slot only when a page or sidebar
 * is made. navigation() gives each host one shared object and carries its selection to the host
 * and back. ready() guards the uses of tools and drive: without them the factories and
 * settingsPage() return null and hasServer() returns false.
 */
#include "ui/customize/CustomizeModule.h"

#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "store/Area.h"
#include "store/Workspace.h"
#include "ui/customize/CustomizationDesk.h"
#include "ui/customize/CustomizationNavigation.h"
#include "ui/customize/CustomizationSidebar.h"
#include "ui/customize/CustomizeHost.h"
#include "ui/customize/MCPSettings.h"
#include "ui/kit/ModuleRegistry.h"
#include "web/Browser.h"

#include <QPointer>

namespace customizemodule {

namespace {

// The QPointers turn null when tools or browser are destroyed. The drive is held as a plain
// pointer, so it has to live until uninstall() or the next install().
struct Installed {
    Services services;
    QPointer<MCPTools> tools;
    QPointer<Browser> browser;
};

std::optional<Installed>& installed()
{
    static std::optional<Installed> services;
    return services;
}

// The browser is not required; without it only opening an address does nothing.
bool ready()
{
    return installed() && installed()->tools && installed()->services.drive;
}

// Dereferences the slot, so callers check ready() first.
PluginCatalogDesk::Services deskServices(ModuleHost& host)
{
    const Installed& given = *installed();
    PluginCatalogDesk::Services services;
    services.tools = given.tools;
    services.drive = given.services.drive;
    services.defaults = given.services.defaults;
    services.chromePrepare = given.services.chromePrepare;
    services.chromeDiagnosis = given.services.chromeDiagnosis;
    QPointer<Browser> browser = given.browser;
    Workspace* workspace = &host.workspace();
    // Holds its own guarded pointer to the browser, so it works without the slot and does nothing
    // once the browser is gone.
    services.openBrowser = [workspace, browser](const std::optional<QUrl>& address) {
        if (browser)
            CustomizationDesk::openBrowser(*workspace, *browser, address);
    };
    return services;
}

}  // namespace

void install(ModuleRegistry& modules, Services services)
{
    // Replaced even when the area is registered already: the factories read the slot at the time
    // they run, so a second install() reaches them without registering twice.
    installed() = Installed{services, services.tools, services.browser};
    if (modules.has(Area::customize))
        return;
    modules.add(Area::customize, [](ModuleHost& host, QWidget* parent) -> QWidget* {
        auto* own = host.as<CustomizeHost>();
        if (!ready() || !own)
            return nullptr;
        return new CustomizationDesk(navigation(*own), host.workspace(), deskServices(host), host.ink(), parent);
    });
    modules.addSidebar(Area::customize, [](ModuleHost& host, QWidget* parent) -> QWidget* {
        auto* own = host.as<CustomizeHost>();
        if (!ready() || !own)
            return nullptr;
        return new CustomizationSidebar(navigation(*own), *installed()->tools, *installed()->services.drive, parent);
    });
}

void uninstall()
{
    installed().reset();
}

CustomizationNavigation& navigation(CustomizeHost& host)
{
    static const QString name = QStringLiteral("CustomizationNavigation");
    QObject* owner = host.lifetime();
    if (auto* existing = owner->findChild<CustomizationNavigation*>(name, Qt::FindDirectChildrenOnly))
        return *existing;
    auto* made = new CustomizationNavigation(owner);
    made->setObjectName(name);
    // Set before the signal is connected, so the host's own value is not written back to it.
    made->setSelection(host.customization());
    // The navigation is the host's child: while it exists, so does the host.
    CustomizeHost* shown = &host;
    // The comparison here and in the callback below ends the echo: a change from A to B sets B on
    // the host, whose notice then finds both equal and stops.
    QObject::connect(made, &CustomizationNavigation::selectionChanged, owner, [shown, made] {
        if (!(shown->customization() == made->selection()))
            shown->setCustomization(made->selection());
    });
    host.onStateChanged(made, [shown, made] {
        if (!(shown->customization() == made->selection()))
            made->setSelection(shown->customization());
    });
    if (ready()) {
        // Needs references to tools and drive, so it is made only when both are there; as the
        // navigation's child it is destroyed with it.
        auto* upkeep = new CustomizationUpkeep(*made, *installed()->tools, *installed()->services.drive, made);
        upkeep->setActive([shown] { return shown->workspace().area() == Area::customize; });
    }
    return *made;
}

bool hasServer(const QUuid& id)
{
    return ready() && installed()->tools->server(id) != nullptr;
}

QWidget* settingsPage(std::function<void()> dismiss, QWidget* parent)
{
    if (!ready())
        return nullptr;
    return new MCPSettings(*installed()->tools, std::nullopt, false, std::move(dismiss), parent);
}

}  // namespace customizemodule
