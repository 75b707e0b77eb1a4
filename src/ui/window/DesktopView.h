#pragma once

#include "inspector/LiveInspectorTarget.h"
#include "store/Area.h"
#include "store/Conversation.h"
#include "trace/OperationCodePreview.h"
#include "ui/inspector/StudioMode.h"
#include "ui/navigation/DesktopDestination.h"
#include "ui/navigation/DesktopNavigationHistory.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/kit/SkinPalette.h"
#include "ui/window/WindowServices.h"
#include "ui/window/WorkspacePaneLayout.h"

#include "projects/LocalProject.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class BrowserSplitHandle;
struct Run;
class ChatSidebar;
class NavigationRail;
class QStackedLayout;
class QVBoxLayout;
class SidebarView;
class WorkPanes;
class Workspace;
class WorkspaceHeader;
class ModuleTitleStrip;
class ChatLinkOpener;
class AccountRailTrigger;
class RelayQuotaMonitor;
class LibrarySpaceStore;

// The app's one main window: the module rail and the sidebar, the work
// column with its header or module title strip, the work area of the current
// module and, in the chat area, the right pane behind the splitter. It keeps
// only transient view state; everything lasting lives in the Workspace and
// the stored interface settings.
class DesktopView : public QWidget {
    Q_OBJECT

public:
    // The window's transient state; it starts afresh on every launch.
    struct State {
        bool sidebarVisible = true;
        bool searching = false;
        QString query;
        bool showingArchive = false;
        bool pinnedExpanded = true;
        bool projectsExpanded = true;
        bool recentExpanded = true;
        QSet<QUuid> collapsedProjects;
        std::optional<QUuid> hoveredConversation;
        std::optional<QUuid> hoveredProject;
        TaskHistoryFilter taskFilter = TaskHistoryFilter::all;
        std::optional<QUuid> roleID;
        QString roleQuery;
        CustomizationSelection customization;
        DesktopNavigationHistory navigation;
        bool inspectorOpen = false;
        bool inspectingBrowser = false;
        bool restoreDockedBrowser = false;
        std::optional<QUuid> inspectorRunID;
        std::optional<QUuid> manuallyClosedInspectorRunID;
        // The file selected in the workbench.
        std::optional<QString> inspectorPath;
        // The latest request to switch the workbench's mode.
        std::optional<StudioRequest> studioRequest;
        std::optional<double> resizingBrowser;
        bool compactShowsBrowser = true;
        bool showingChatDetails = false;
        std::optional<QString> branch;
        std::optional<QString> testableFolder;
        // Set by the in-app browser once it exists.
        bool browserDocked = false;
    };

    DesktopView(Workspace& workspace, InterfaceSettings& settings, WindowServices services, QWidget* parent = nullptr);
    // A window without services: the chat alone, with no turns.
    DesktopView(Workspace& workspace, InterfaceSettings& settings, QWidget* parent = nullptr);
    ~DesktopView() override;

    Workspace& workspace() const { return m_workspace; }
    InterfaceSettings& settings() const { return m_settings; }
    const WindowServices& services() const { return m_services; }
    // The areas' pages; the chat is always there.
    ModuleRegistry& modules() { return m_services.modules; }
    const ModuleRegistry& modules() const { return m_services.modules; }
    const State& state() const { return m_state; }
    // The built-in skins, then the generated ones in stored order.
    QList<AppSkin> skinCatalog() const;
    // The stored skin id resolved against the catalogue (classic when it names none).
    AppSkin skin() const;
    // Stores the skin's id; every view recolours.
    void setSkin(const AppSkin& skin);
    SkinPalette ink() const;
    InterfaceLayout interfaceLayout() const { return m_settings.interfaceLayout(); }

    // Places.
    DesktopDestination currentDestination() const;
    bool destinationExists(const DesktopDestination& destination) const;
    bool canNavigate(int step) const;
    void navigate(int step);
    void openArea(Area area);

    // Sidebar.
    QList<Conversation> visibleChats() const;
    void startRecentChat();
    void startProjectChat(const LocalProject& project);
    void setSidebarVisible(bool visible);
    void setSearching(bool searching);
    void setQuery(const QString& query);
    void setShowingArchive(bool archived);
    void setTaskFilter(TaskHistoryFilter filter);
    void setCustomization(CustomizationSelection selection);
    void setRoleID(std::optional<QUuid> id);
    // The roles sidebar filters itself as the user types; nothing else is redrawn.
    void setRoleQuery(const QString& query) { m_state.roleQuery = query; }
    void toggleExpanded(bool State::*flag);
    void toggleProjectCollapsed(const QUuid& project);
    void setHoveredConversation(const std::optional<QUuid>& id, bool entered);
    void setHoveredProject(const std::optional<QUuid>& id, bool entered);
    // Asks "删除「…」？" and deletes through the Workspace on "删除".
    void confirmDeletion(const Conversation& conversation);
    // The rename dialog "重命名对话"; saves on "保存".
    void renameConversation(const QUuid& id);
    void exportConversation(const QUuid& id);
    // The folder chooser "选取目录", opening at the working folder: in the chat
    // area the chosen folder becomes the shown conversation's project folder,
    // elsewhere the working folder. Cancelling changes nothing.
    void pickFolder();
    // The same, done once the question is answered and a chosen folder attached.
    QCoro::Task<> askFolder();
    // The settings' archive list opens a chat: selected, in the sidebar's archived list, without a query.
    void openArchive(const QUuid& id);

    // Right pane.
    WorkspacePaneLayout paneLayout() const;
    bool paneOpen() const;
    // The run the workbench shows: the one chosen for it when it belongs to the
    // selected conversation, else the visible run when it has something to
    // show, else the newest of the conversation's runs that has.
    const Run* inspectorRun() const;
    // The selected conversation's project folder, then its project's working folders.
    QList<QUrl> inspectorRoots() const;
    // Opens one file of a run (none: the run the workbench picks) in review mode.
    void openInspector(const OperationCodePreview& preview, std::optional<QUuid> runID);
    void openDraft(const QString& slot, const QUuid& runID);
    void openVerification(const Run& run);
    // Opens the verification mode and starts a test run of folder.
    void quickTest(const QUrl& folder);
    void setInspectorPath(std::optional<QString> path);
    // The header's tabs: the browser (true) or the workbench.
    void setInspectingBrowser(bool browser);
    // Back to the chat with the composer focused.
    void focusComposer();
    void toggleRightPane();
    QString panelAction() const;
    void setBrowserDocked(bool docked);
    void setCompactShowsBrowser(bool shows);
    void setResizingBrowser(std::optional<double> fraction);
    void commitBrowserFraction(double fraction);
    void setShowingChatDetails(bool shown);

    // Links opened from the chat column.
    ChatLinkOpener& linkOpener() const { return *m_linkOpener; }

    // The account button of the rail and the sidebar foot: the relay balance
    // it reads and what a click opens. Without them no button is shown.
    void setAccountButton(RelayQuotaMonitor* monitor, std::function<void()> open);
    // A new account button, none while no services are set.
    AccountRailTrigger* makeAccountButton(bool expanded, QWidget* parent) const;

    // The document library the files area shows; none in views without one.
    void setLibrary(LibrarySpaceStore* library);
    LibrarySpaceStore* library() const;

    // Rebuilds what changed at once instead of at the next turn of the event loop.
    void refreshNow();

    // Closes the composer's model, reasoning and access pop-ups.
    void closeComposerMenus();

signals:
    // After every rebuild of the window from the workspace (scheduled or refreshNow()).
    void stateChanged();
    // What the right pane's workbench shows may have changed: after every
    // redraw and with every streamed frame or step of a live run.
    void inspectorChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Hands the history's delivered files to the library when their ids changed.
    void syncLibraryOutputs();
    void scheduleRefresh();
    void refresh();
    void applyDestination(const DesktopDestination& destination);
    void onSelectedChanged();
    // Opens the workbench on the file a live run of the selected conversation writes.
    void followLiveTarget();
    void onAreaChanged();
    void applyLayout();

    Workspace& m_workspace;
    InterfaceSettings& m_settings;
    WindowServices m_services;
    State m_state;
    bool m_refreshScheduled = false;
    std::optional<Area> m_shownArea;
    std::optional<bool> m_lastSideBySide;
    // What the header's branch probe last read: the folder and the live run.
    std::optional<std::pair<QString, std::optional<QUuid>>> m_probedContext;
    std::optional<QUuid> m_lastApprovalID;
    // The live target last followed; a new one opens the workbench on its file.
    std::optional<LiveInspectorTarget> m_liveTarget;

    QWidget* m_sidebarFrame = nullptr;
    NavigationRail* m_rail = nullptr;
    SidebarView* m_sidebar = nullptr;
    QWidget* m_workColumn = nullptr;
    QVBoxLayout* m_workColumnLayout = nullptr;
    WorkspaceHeader* m_header = nullptr;
    ModuleTitleStrip* m_titleStrip = nullptr;
    WorkPanes* m_panes = nullptr;
    QWidget* m_hairline = nullptr;
    ChatLinkOpener* m_linkOpener = nullptr;
    QPointer<RelayQuotaMonitor> m_accountMonitor;
    std::function<void()> m_openAccount;
    QPointer<LibrarySpaceStore> m_library;
    std::optional<QList<QUuid>> m_ingestedOutputs;
};
