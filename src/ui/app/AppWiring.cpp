/*
 * Connects the parts a main window needs: studio callbacks, area modules, customization, and the
 * services taken from the turn stack. The window's service set is built in layers, from the
 * stack's own services to the modules, the browser pane and the workbench. The studio context and
 * customization live outside the window and so have uninstall functions to pair with their
 * installs. The last function keeps the browser and the window agreeing on whether the browser is
 * docked.
 */
#include "ui/app/AppWiring.h"

#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "store/Workspace.h"
#include "studio/StudioConversationContext.h"
#include "studio/StudioGitDiffAhead.h"
#include "studio/StudioTestRuns.h"
#include "studio/StudioVerification.h"
#include "ui/browser/BrowserPane.h"
#include "ui/chat/TaskListPage.h"
#include "ui/customize/CustomizeModule.h"
#include "ui/drive/DrivePaneModule.h"
#include "ui/library/LibraryModule.h"
#include "ui/projects/ProjectDesk.h"
#include "ui/review/MoreReviewDesk.h"
#include "ui/roles/RolesArea.h"
#include "ui/schedule/ScheduledDesk.h"
#include "ui/skins/AppSkinPage.h"
#include "ui/app/AppTurnStack.h"
#include "ui/window/DesktopView.h"
#include "ui/window/WorkbenchHost.h"
#include "web/Browser.h"
#include "web/ChromeTabPlugin.h"

#include <QPointer>

namespace appwiring {

void installStudioContext(Workspace& workspace)
{
    studiocontext::Services& context = studiocontext::services();
    context.isCommand = [](const ChatOperation& operation) { return StudioVerification::isCommand(operation); };
    context.summary = [](const ChatOperation& operation) { return StudioVerification(operation).summary(); };
    StudioTestRuns* tests = &StudioTestRuns::of(workspace);
    // The captured pointer belongs to this workspace's test runs, while the services object is
    // global. Call uninstallStudioContext before the workspace goes, or the callback is left
    // pointing at nothing.
    context.latestTest = [tests](const QString& folder, const QUuid& conversation, const QList<QUuid>& runs) {
        return tests->latestFinished(folder, conversation, runs);
    };
    context.testTerminals = &tests->terminals();
    // No variable holds this object: the workspace, passed second as its Qt parent, deletes it.
    new StudioGitDiffAhead(workspace, &workspace);
}

void uninstallStudioContext()
{
    // Assigning an empty struct drops every callback and the terminals pointer at once.
    studiocontext::services() = {};
}

void registerModules(ModuleRegistry& modules)
{
    TaskListPage::registerModule(modules);
    ScheduledDesk::registerModule(modules);
    RolesArea::registerModule(modules);
    MoreReviewDesk::registerModule(modules);
    ProjectDesk::registerModule(modules);
    AppSkinPage::registerModule(modules);
    librarymodule::registerModule(modules);
    drivepanemodule::install();
}

void installCustomization(ModuleRegistry& modules, AppTurnStack& stack, UserDefaults& defaults)
{
    customizemodule::Services services;
    services.tools = &stack.mcp();
    services.browser = &stack.browser();
    services.drive = &DriveLibraryAccount::shared();
    services.defaults = &defaults;
    services.chromePrepare = [] { ChromeTabPlugin().prepare(); };
    // The bridge is a local of the coroutine, so it stays alive in the frame until the diagnosis
    // has been awaited.
    services.chromeDiagnosis = []() -> QCoro::Task<QString> {
        const ChromeTabPlugin bridge;
        co_return co_await bridge.diagnosis();
    };
    customizemodule::install(modules, std::move(services));
}

void uninstallCustomization()
{
    customizemodule::uninstall();
}

WindowServices stackServices(AppTurnStack& stack)
{
    WindowServices services;
    services.turns = stack.chatTurns();
    // The window's copy of these services may outlast the registry; the guarded pointer then reads
    // null and the answer is false.
    QPointer<MCPTools> mcp(&stack.mcp());
    services.browserPluginConnected = [mcp] { return mcp && mcp->browserConnected(); };
    return services;
}

WindowServices windowServices(AppTurnStack& stack, UserDefaults& defaults)
{
    WindowServices services = stackServices(stack);
    registerModules(services.modules);
    installCustomization(services.modules, stack, defaults);
    QPointer<Browser> shown(&stack.browser());
    // Each call makes a new pane over the one shared browser, or returns null if that browser has
    // been destroyed.
    services.browser = [shown](DesktopView& view, QWidget* parent) -> QWidget* {
        return shown ? new BrowserPane(*shown, view.ink(), parent) : nullptr;
    };
    services.workbench = &workbenchhost::make;
    return services;
}

void wireBrowser(DesktopView& desktop, Browser& browser)
{
    QPointer<DesktopView> view(&desktop);
    // Each direction acts only on a difference, which stops an endless echo. When the browser
    // docks itself, the view still says false and is set to true; the state change that follows
    // finds both true and returns.
    QObject::connect(&browser, &Browser::dockedChanged, &desktop, [view](bool docked) {
        if (view && view->state().browserDocked != docked)
            view->setBrowserDocked(docked);
    });
    // The window's own moves of the docked browser are the user's.
    Browser* model = &browser;
    // The raw browser pointer is sound here because the browser is also the connection's receiver,
    // so Qt removes the connection when it is destroyed.
    QObject::connect(&desktop, &DesktopView::stateChanged, &browser, [view, model] {
        if (!view || view->state().browserDocked == model->docked())
            return;
        if (view->state().browserDocked)
            model->show();
        else
            model->hide();
    });
}

}  // namespace appwiring
