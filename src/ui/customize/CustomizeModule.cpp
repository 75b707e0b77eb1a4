#include "ui/customize/CustomizeModule.h"

#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "store/Area.h"
#include "store/Workspace.h"
#include "ui/customize/CustomizationDesk.h"
#include "ui/customize/CustomizationNavigation.h"
#include "ui/customize/CustomizationSidebar.h"
#include "ui/customize/MCPSettings.h"
#include "ui/window/DesktopView.h"
#include "ui/window/ModuleRegistry.h"
#include "web/Browser.h"

#include <QPointer>

namespace customizemodule {

namespace {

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

bool ready()
{
    return installed() && installed()->tools && installed()->services.drive;
}

PluginCatalogDesk::Services deskServices(DesktopView& view)
{
    const Installed& given = *installed();
    PluginCatalogDesk::Services services;
    services.tools = given.tools;
    services.drive = given.services.drive;
    services.defaults = given.services.defaults;
    services.chromePrepare = given.services.chromePrepare;
    services.chromeDiagnosis = given.services.chromeDiagnosis;
    QPointer<Browser> browser = given.browser;
    Workspace* workspace = &view.workspace();
    services.openBrowser = [workspace, browser](const std::optional<QUrl>& address) {
        if (browser)
            CustomizationDesk::openBrowser(*workspace, *browser, address);
    };
    return services;
}

}  // namespace

void install(ModuleRegistry& modules, Services services)
{
    installed() = Installed{services, services.tools, services.browser};
    if (modules.has(Area::customize))
        return;
    modules.add(Area::customize, [](DesktopView& view, QWidget* parent) -> QWidget* {
        if (!ready())
            return nullptr;
        return new CustomizationDesk(navigation(view), view.workspace(), deskServices(view), view.ink(), parent);
    });
    modules.addSidebar(Area::customize, [](DesktopView& view, QWidget* parent) -> QWidget* {
        if (!ready())
            return nullptr;
        return new CustomizationSidebar(navigation(view), *installed()->tools, *installed()->services.drive, parent);
    });
}

void uninstall()
{
    installed().reset();
}

CustomizationNavigation& navigation(DesktopView& view)
{
    static const QString name = QStringLiteral("CustomizationNavigation");
    if (auto* existing = view.findChild<CustomizationNavigation*>(name, Qt::FindDirectChildrenOnly))
        return *existing;
    auto* made = new CustomizationNavigation(&view);
    made->setObjectName(name);
    made->setSelection(view.state().customization);
    QPointer<DesktopView> shown(&view);
    QObject::connect(made, &CustomizationNavigation::selectionChanged, &view, [shown, made] {
        if (shown && !(shown->state().customization == made->selection()))
            shown->setCustomization(made->selection());
    });
    QObject::connect(&view, &DesktopView::stateChanged, made, [shown, made] {
        if (shown && !(shown->state().customization == made->selection()))
            made->setSelection(shown->state().customization);
    });
    if (ready()) {
        auto* upkeep = new CustomizationUpkeep(*made, *installed()->tools, *installed()->services.drive, made);
        upkeep->setActive([shown] { return shown && shown->workspace().area() == Area::customize; });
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
