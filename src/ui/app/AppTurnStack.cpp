/*
 * Builds the object graph that carries a chat turn from the workspace to the model and its tools,
 * joined mostly by callbacks. The constructor first makes the browser, visual and permission
 * helpers, puts pointers to them into one options struct and builds the agent runtime from it.
 * Only then can it add tool families to the dispatcher and install the turn hooks. The runtime and
 * the Chrome panel are needed by callbacks written before they exist, so those callbacks check for
 * null when called. The destructor cuts the links held by objects that outlive the stack.
 */
#include "ui/app/AppTurnStack.h"
#include "trace/VisualSnapshotText.h"

#include "agent/AgentRuntime.h"
#include "agent/calls/UIAutomationLock.h"
#include "attachments/ChatImageStore.h"
#include "attachments/VisionRequestError.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "commands/ProductIdentity.h"
#include "drive/DriveLibraryAccount.h"
#include "engines/OfficialEngines.h"
#include "desktop/DesktopApps.h"
#include "desktop/DesktopPermissionStore.h"
#include "desktop/DesktopSystem.h"
#include "desktop/EnvironmentGrounding.h"
#include "desktop/WindowText.h"
#include "platform/AtspiAccessibility.h"
#include "platform/ExternalBrowser.h"
#include "mcp/MCPTools.h"
#include "monitor/ChromeFrames.h"
#include "monitor/OwnedCursor.h"
#include "monitor/VisualFeeders.h"
#include "provider/ModelAPI.h"
#include "roles/WorkspaceRoles.h"
#include "projects/ProjectTerminals.h"
#include "store/ComposerContext.h"
#include "shell/BackgroundCommandManager.h"
#include "store/Workspace.h"
#include "tools/BrowserFrameRefresh.h"
#include "tools/DriveSearchFamily.h"
#include "tools/PluginConnectionFamily.h"
#include "tools/InAppBrowserTools.h"
#include "tools/ChromeTabTools.h"
#include "store/WorkspaceTerminals.h"
#include "studio/StudioAutoCheck.h"
#include "studio/StudioHarmonyReview.h"
#include "commands/WorkspaceStudio.h"
#include "tools/ProjectTerminalSessions.h"
#include "tools/ToolDispatcher.h"
#include "tools/WebLookupToolFamily.h"
#include "turns/AgentTurnRequest.h"
#include "turns/ChatSkinTurns.h"
#include "turns/CommandTurns.h"
#include "turns/ConversationHooks.h"
#include "turns/DraftTurns.h"
#include "turns/ChromePanelSync.h"
#include "ui/app/ChromeCardAttention.h"
#include "turns/PluginTurns.h"
#include "turns/DesktopPermissionGate.h"
#include "turns/ScheduledTurns.h"
#include "turns/GroupTurns.h"
#include "turns/TurnLifecycle.h"
#include "turns/continuation/TurnRecoveries.h"
#include "turns/save/OfficeFileBuilder.h"
#include "turns/save/SaveToolFamily.h"
#include "ui/browser/DeferredBrowserPage.h"
#include "ui/desktop/DesktopCursorOverlay.h"
#include "ui/customize/PluginHooks.h"
#include "ui/window/FileDialogSavePanel.h"
#include "web/Browser.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// After a Chrome call, the frame task; the run loop then lets it queue for the lock.
QCoro::Task<> refreshFrame(Workspace* workspace, VisualFeeders* feeders, std::shared_ptr<const ChromeTabPlugin> chrome,
                           RunContext context, OperationVisualSnapshot::Source source)
{
    // Only Chrome frames are taken here; any other source ends the task without suspending.
    if (source != OperationVisualSnapshot::Source::chrome)
        co_return;
    chromeframes::Services services;
    services.reserve = [](CancellationToken token) { return UIAutomationLock::shared().reserve(std::move(token)); };
    services.chromeOwner = [] { return UIAutomationLock::shared().chromeOwner; };
    services.request = chromepreview::screenshot(std::move(chrome));
    services.quietMs = chromeframes::quietMs;
    const QString folder = feeders->imageFolder();
    services.savePicture = chromeframes::storedOffThread(folder);
    services.describe = [](const ChatOperation&, const QString& raw) { return visualsnapshot::label(raw, 36); };
    // The context is captured by copy, so the callback stays valid once this coroutine's frame is
    // gone; feeders is a plain pointer and has to outlive it.
    services.publish = [feeders, context](const OperationVisualSnapshot& snapshot, const Run& run) {
        feeders->publishMonitor(context, snapshot, &run);
    };
    // A start that returns false costs the run loop nothing: the task completes without the yield.
    if (chromeframes::start(*workspace, context, std::move(services)))
        co_await async::yield();
}

// The web lookup schemas the run loop offers.
class WebLookupSchemas : public WebLookupTools {
public:
    QList<QJsonObject> definitions() const override { return FastWebLookup::definitions(); }
};

}  // namespace

// Members are initialised in their declaration order, so the browser exists before the frame
// refresher that takes a reference to it. Destruction runs the other way: the panel and lifecycle
// go first, then the runtime, then the helpers whose raw pointers the runtime's callbacks hold.
// Moving a member in the header can therefore leave a callback with a dangling pointer.
AppTurnStack::AppTurnStack(Workspace& workspace, UserDefaults& defaults, Keychain& keychain, QWidget* window,
                           EnvironmentGrounding* environment, QObject* parent)
    : QObject(parent),
      m_mcp(std::make_unique<MCPTools>(defaults, keychain)),
      m_browser(std::make_unique<Browser>(
          [] { return std::make_unique<DeferredBrowserPage>(); })),
      m_browserFrames(std::make_unique<BrowserFrameRefresh>(workspace, *m_browser)),
      m_panel(std::make_unique<FileDialogSavePanel>(window)),
      m_terminals(std::make_unique<ProjectTerminalSessions>(workspaceterminals::of(workspace)))
{
    m_browser->setExternalOpener([](const QUrl& url, std::function<void(const QString&)> onFailure) {
        externalbrowser::open(url, std::move(onFailure));
    });
    pluginhooks::install(*m_mcp);
    // Read once: a notice the registry holds by now reaches the workspace, while one it sets later
    // is not picked up here.
    if (const std::optional<QString>& notice = m_mcp->notice())
        workspace.addNotice(*notice);
    AgentRuntime::Options options;
    options.mcp = m_mcp.get();
    options.terminals = m_terminals.get();
    // Callbacks inside the options take this raw pointer. That holds because the registry is
    // declared before the runtime and so is destroyed after it.
    MCPTools* mcp = m_mcp.get();
    options.browserPluginConnected = [mcp] { return mcp->browserConnected(); };
    ChromeCardAttention::Services attention;
    attention.chromeOwner = [] { return UIAutomationLock::shared().chromeOwner; };
    // The panel is made at the end of this constructor, so the lambda captures this and tests the
    // pointer at each call. A panel counts as showing the card only if it serves a session and its
    // chat is the card's own: with chat A in the panel, a card of chat B gives false and the
    // window and notification steps go ahead.
    attention.panelShows = [this](const QUuid& conversation) {
        return m_chromePanel && m_chromePanel->servedSession() && m_chromePanel->panelChat() == conversation;
    };
    m_chromeAttention = std::make_unique<ChromeCardAttention>(workspace, window, std::move(attention));
    options.cardShown = [cards = m_chromeAttention.get()](const RunContext& context, const Approval& card) {
        cards->cardShown(context, card);
    };
    Browser* browser = m_browser.get();
    BrowserFrameRefresh* frames = m_browserFrames.get();
    // No page gives no value rather than an empty string. The URL is fully encoded, so a path such
    // as /a b is reported as /a%20b.
    options.callHooks.browserURL = [browser]() -> std::optional<QString> {
        const std::optional<QUrl> url = browser->currentURL();
        return url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt;
    };
    options.services.mcpRelevant = [mcp](const QString& texts) { return mcp->relevant(texts); };
    options.services.mcpExposed = [mcp] { return mcp->exposedNames(); };
    options.services.lookup = std::make_shared<WebLookupSchemas>();
    options.services.isCity = [](const QString& name) { return FastWebLookup::isCity(name); };
    Workspace* shared = &workspace;
    // The store is made for each message, so the folder is the one the composer names at that
    // moment.
    options.services.imageContent = [shared](const Message& message) {
        return ChatImageStore(shared->composer().imageFolder()).content(message);
    };
    workspace.setImageFiles(std::make_shared<ChatImageStore>(workspace.composer().imageFolder()));
    // This and the next call go through static functions, so they set ModelAPI as a whole, not
    // only this stack's use of it.
    ModelAPI::setVisionRejection(visionrequesterror::rejection);
    ModelAPI::setOfficialEngineRunner(std::make_shared<OfficialEngines>());
    // Without a role the model's product instructions are used; with one, the workspace builds the
    // identity from both model and role.
    options.services.identity = [shared](const QString& model, const std::optional<GPTProfile>& role) {
        if (!role)
            return productidentity::instructions(model);
        return workspaceroles::identity(*shared, model, role);
    };
    // Shared ownership, because the bridge is handed to the frame hook, the tab tools, the command
    // turns, the panel and a callback kept by the process-wide lock, and these do not end
    // together.
    auto chrome = std::make_shared<const ChromeTabPlugin>();
    m_desktop = std::make_unique<DesktopApps>(AtspiAccessibility::shared(), LinuxDesktopSystem::shared(),
                                              DesktopControls::shared());
    DesktopApps* desktop = m_desktop.get();
    VisualFeeders::Services visual;
    visual.browserURL = [browser] { return browser->currentURL(); };
    visual.targetApp = [desktop](const QString& name, const QJsonObject& arguments) {
        return desktop->targetApp(name, arguments);
    };
    visual.installed = [](const QString& id) { return LinuxDesktopSystem::shared().installed(id); };
    visual.cursorPoint = [] { return DesktopCursorOverlay::shared().screenPoint(); };
    visual.showCursor = [](QPointF point, bool isAction, bool isStudioSmoke) {
        DesktopCursorOverlay::shared().show(point, isAction, isStudioSmoke, false);
    };
    m_visual = std::make_unique<VisualFeeders>(workspace, std::move(visual));
    VisualFeeders* feeders = m_visual.get();
    options.callHooks.initialVisual = [feeders](const RunContext& context, const ChatOperation& operation,
                                                const QJsonObject& arguments, const std::optional<QString>& stageNote) {
        return feeders->initialVisual(context, operation, arguments, stageNote);
    };
    options.services.stageTitle = [](const QString& text) { return visualsnapshot::stageTitle(text); };
    // Each frame is handed on without waiting for the update to finish. A null image is turned
    // into no value, so the feeders can tell a missing picture from a real one.
    frames->setSink([feeders](BrowserFrameRefresh::Frame frame) {
        async::launch(feeders->updateVisual(frame.context, frame.title, frame.url, frame.dataURL,
                                            frame.frame.isNull() ? std::nullopt : std::optional<QImage>(frame.frame),
                                            frame.cursor));
    });
    // Browser frames go through the refresher, which also serves the browser tools. The other
    // branch gets every remaining source, but refreshFrame acts on Chrome alone, so the rest
    // produce no frame here.
    options.callHooks.refreshFrame = [shared, feeders, chrome, frames](
                                         const RunContext& context,
                                         OperationVisualSnapshot::Source source) -> QCoro::Task<> {
        if (source == OperationVisualSnapshot::Source::browser)
            co_await frames->refresh(context);
        else
            co_await refreshFrame(shared, feeders, chrome, context, source);
    };
    // Gives no session until the panel is made, the same late binding as the attention callback
    // above.
    options.callHooks.panelSession = [this] {
        return m_chromePanel ? m_chromePanel->servedSession() : std::nullopt;
    };
    // The choice is kept in a member because warmEnvironment and the destructor must work on the
    // same object as the turns, whether it was passed in or is the shared one.
    EnvironmentGrounding* grounding = environment ? environment : &EnvironmentGrounding::shared();
    m_grounding = grounding;
    options.services.environmentSnapshot = [grounding] { return grounding->snapshot(); };
    m_windowText = std::make_unique<WindowText>(AtspiAccessibility::shared(), LinuxDesktopSystem::shared());
    // The runtime's options need the permission gate, yet the gate reports its status through the
    // runtime. Passing the address of the member pointer breaks that circle: it reads null while
    // the gate is built and the real runtime after the assignment below. A status update that
    // comes before then is dropped.
    AgentRuntime** runtime = &m_runtimeRef;
    m_permissions = std::make_unique<DesktopPermissionGate>(
        workspace, DesktopPermissionStore::shared(),
        [runtime](const RunContext& context, const QString& status, const QString& step) {
            if (*runtime)
                (*runtime)->host().updateRun(context, status, step);
        });
    DesktopPermissionGate* gate = m_permissions.get();
    options.desktop.apps = m_desktop.get();
    options.desktop.updateDesktopFrame = [feeders](const RunContext& context, const VisualTarget& target,
                                                   const std::optional<QImage>& image) {
        return feeders->updateDesktopFrame(context, target, image);
    };
    options.desktop.windowText = m_windowText.get();
    options.desktop.authorize = [gate](RunContext context, DesktopPermission permission, QString target) {
        return gate->require(std::move(context), permission, std::move(target));
    };
    StudioAutoCheck::Services check;
    // The task carries no result, so returning normally would look like consent. With no runtime
    // to ask, it throws Cancelled instead, and the action is not taken as approved.
    check.approve = [runtime](RunContext context, QString action, QString target, QString icon) -> QCoro::Task<> {
        if (!*runtime)
            throw Cancelled();
        co_await (*runtime)->host().allow(std::move(context), std::move(action), std::move(target), std::move(icon));
    };
    options.callHooks.verifier = std::make_shared<StudioAutoCheck>(workspace, std::move(check));
    options.callHooks.review = std::make_shared<StudioHarmonyReview>(workspace);
    // Options are moved away here, so every hook and service has to be set above this line. The
    // host, dispatcher and runner used below exist only from here on.
    m_runtime = std::make_unique<AgentRuntime>(workspace, std::move(options));
    // From this assignment the gate and the studio check reach the runtime through the pointer
    // they were given.
    m_runtimeRef = m_runtime.get();
    // Adds the family for the lookups whose schemas the options already offer; both sides rest on
    // FastWebLookup, so the two should change together.
    m_runtime->dispatcher().add(
        std::make_unique<WebLookupToolFamily>(FastWebLookup(FastWebLookup::Endpoints::configured(defaults))));
    m_runtime->dispatcher().add(
        std::make_unique<InAppBrowserTools>(*m_browser, [frames](const RunContext& context) -> QCoro::Task<> {
            co_await frames->refresh(context);
        }));
    ChromeTabTools::Hooks chromeHooks;
    // The tools report missing parts as empty values, and these become no value before they reach
    // the feeders. A call with title "Docs" and the rest empty passes on just the title. The image
    // argument is always left out, since a Chrome picture comes as a data URL.
    chromeHooks.updateVisual = [feeders](const ToolCall& call, const QString& title, const QString& url,
                                         const QString& dataURL, const QJsonObject& cursor) {
        const auto given = [](const QString& text) -> std::optional<QString> {
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        async::launch(feeders->updateVisual(call.context, given(title), given(url), given(dataURL), std::nullopt,
                                            cursor.isEmpty() ? std::nullopt : std::optional<QJsonObject>(cursor)));
    };
    m_runtime->dispatcher().add(std::make_unique<ChromeTabTools>(chrome, std::move(chromeHooks)));
    m_runtime->dispatcher().add(
        std::make_unique<DriveSearchFamily>(DriveChatPlugin(DriveLibraryAccount::shared(), defaults)));
    m_runtime->dispatcher().add(std::make_unique<PluginConnectionFamily>(*m_mcp));
    // The lock is process-wide and may call this at times the stack does not control, so the
    // lambda holds its own share of the bridge instead of a pointer into the stack. The destructor
    // clears it.
    UIAutomationLock::shared().chromeDetacher = [chrome] { return ChromeTabTools::detach(chrome); };

    // The save family gets a plain pointer to the panel, which is declared before the runtime and
    // so outlives the dispatcher's use of it.
    ModelFileSaver::Services save;
    save.panel = m_panel.get();
    save.officeFile = officeFileBytes;
    m_runtime->dispatcher().add(std::make_unique<SaveToolFamily>(m_runtime->host(), std::move(save)));

    // The lifecycle drives turns through the runtime's runner, so it is made after the runtime and
    // destroyed before it.
    m_turns = std::make_unique<TurnLifecycle>(workspace, agentTurnOf(m_runtime->runner()));
    Workspace* studioWorkspace = &workspace;
    m_turns->setPartnerLookup([studioWorkspace](const ModelChoice& creator) {
        return workspacestudio::partnerAvailable(*studioWorkspace, creator);
    });
    commandturns::Services commands;
    commands.host = &m_runtime->host();
    commands.mcp = m_mcp.get();
    commands.chrome = chrome;
    commandturns::install(*m_turns, std::move(commands));
    conversationhooks::install(*m_turns, m_runtime->backgroundCommands());
    groupturns::install(*m_turns);
    chatskinturns::install(*m_turns);
    ToolDispatcher* dispatcher = &m_runtime->dispatcher();
    // The tool list is asked for when a draft needs it, not now, so it reflects the dispatcher at
    // that time. Only the directory is set; the request's other fields keep their defaults.
    draftturns::install(*m_turns, {[dispatcher](const QString& directory) {
                            ToolListRequest request;
                            request.directory = directory;
                            return dispatcher->toolDefinitions(request);
                        }});
    pluginturns::install(*m_turns, *m_mcp);
    // The overlay is shared by all runs, so the hide is not done outright: ownedcursor::hide gets
    // this run's context and the lock's last owner, and the overlay is hidden through the
    // callback.
    m_turns->setCursorRelease([shared](const RunContext& context) {
        ownedcursor::hide(*shared, context, UIAutomationLock::shared().lastOwner(),
                          [] { DesktopCursorOverlay::shared().hide(); });
    });
    m_turns->setBrowserTaskPanel([browser] { browser->beginTask(); }, [browser] { browser->endTask(); });
    m_recoveries = std::make_unique<TurnRecoveries>(*m_turns);
    m_scheduled = std::make_unique<ScheduledTurns>(*m_turns);
    // Once this is set, the earlier callbacks that test the panel pointer start to give real
    // answers.
    m_chromePanel = std::make_unique<ChromePanelSync>(*m_turns, chrome);
    ChromePanelSync* panel = m_chromePanel.get();
    // The workspace keeps this callback and outlives the stack, so the raw panel pointer in it is
    // valid only until the destructor replaces the callback.
    workspace.setPanelPoll([panel] { panel->startPolling(); });
}

void AppTurnStack::warmEnvironment()
{
    // The grounding is passed as an argument, not captured: a coroutine's parameters are copied
    // into its frame, whereas captures live in the temporary lambda, which is gone once this
    // statement ends. The snapshot itself is dropped.
    async::launch([](EnvironmentGrounding* grounding) -> QCoro::Task<> { co_await grounding->snapshot(); }(m_grounding));
}

AppTurnStack::~AppTurnStack()
{
    // The shared grounding outlives the app; its snapshot must not outlive the
    // bus, and one that does not end leaves the program without its teardown.
    if (m_grounding)
        m_grounding->finish(EnvironmentGrounding::endLimit);
    // Both callbacks are cleared in the body, while the members still exist. The poll holds a
    // pointer to the panel, which is destroyed right after this body, and the lifecycle is needed
    // to reach the workspace.
    m_turns->workspace().setPanelPoll({});
    UIAutomationLock::shared().chromeDetacher = {};
}

chatturns::Services AppTurnStack::chatTurns() const
{
    // These point at members of the stack, so whoever holds the result must drop it before the
    // stack goes.
    return {m_turns.get(), &m_recoveries->versions(), &m_recoveries->continuation()};
}

void AppTurnStack::stopBackgroundCommands()
{
    // Called as the app ends, when the event loop is gone: the wait happens here.
    m_runtime->backgroundCommands().stopAllNow();
}
