/*
 * Builds the main window from a sidebar, a header or title strip, and the panes, and keeps them in
 * step with the workspace and the settings. Most setters change m_state and call
 * scheduleRefresh(), which folds a burst of changes into one refresh() on a later turn of the
 * event loop. That pass recolours the window, records the current place for back and forward,
 * rebuilds the parts and applies the layout. Resizes and splitter drags skip the rebuild and go
 * straight to applyLayout(). Dialog work that waits for the user holds the workspace through a
 * QPointer, since it may be gone by the answer.
 */
#include "ui/window/DesktopView.h"
#include "ui/kit/PlainText.h"
#include "ui/customize/CustomizeModule.h"

#include "base/Async.h"
#include "ui/kit/FileChooser.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/Text.h"
#include "drive/DriveLibraryAccount.h"
#include "projects/ProjectAction.h"
#include "skins/SkinCatalog.h"
#include "ui/window/SkinWindowDecor.h"
#include "library/LibrarySpaceStore.h"
#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "roles/WorkspaceRoles.h"
#include "store/ConversationActions.h"
#include "store/ConversationFolder.h"
#include "store/GitBranch.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "studio/StudioTestRuns.h"
#include "ui/composer/ComposerState.h"
#include "ui/settings/AccountRailTrigger.h"
#include "ui/settings/RelayQuotaMonitor.h"
#include "ui/window/ChatColumn.h"
#include "commands/LocalWebLink.h"
#include "ui/window/ChatLinkOpener.h"
#include "ui/window/ChatSidebar.h"
#include "ui/window/ModuleTitleStrip.h"
#include "ui/window/SidebarView.h"
#include "ui/window/WorkPanes.h"
#include "ui/window/WorkspaceHeader.h"
#include "ui/kit/AlertWidth.h"
#include "ui/kit/DestructiveConfirmation.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

DesktopView::DesktopView(Workspace& workspace, InterfaceSettings& settings, QWidget* parent)
    : DesktopView(workspace, settings, WindowServices{}, parent)
{
}

// The workspace and the settings are held by reference, so both must outlive the window.
DesktopView::DesktopView(Workspace& workspace, InterfaceSettings& settings, WindowServices services, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_settings(settings), m_services(std::move(services))
{
    setObjectName(QStringLiteral("DesktopView"));
    m_linkOpener = new ChatLinkOpener(workspace, this);
    m_linkOpener->setLocalWebLink({localweblink::handles, localweblink::destination});
    // The hook below is stored outside the window and can be called after the window is gone. The
    // guarded pointer then reads null and the hook does nothing.
    QPointer<DesktopView> self(this);
    ConversationActions::of(workspace).hooks().pickFolder = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->askFolder();
    };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SidebarView(*this, this);
    row->addWidget(m_sidebar);
    m_workColumn = new QWidget(this);
    m_workColumn->setObjectName(QStringLiteral("WorkColumn"));
    m_workColumnLayout = new QVBoxLayout(m_workColumn);
    m_workColumnLayout->setContentsMargins(0, 0, 0, 0);
    m_workColumnLayout->setSpacing(0);
    m_header = new WorkspaceHeader(*this, m_workColumn);
    m_titleStrip = new ModuleTitleStrip(*this, m_workColumn);
    m_panes = new WorkPanes(*this, m_workColumn);
    m_workColumnLayout->addWidget(m_header);
    m_workColumnLayout->addWidget(m_titleStrip);
    // Stretch 1 gives the panes the height that the header or the title strip leaves over.
    m_workColumnLayout->addWidget(m_panes, 1);
    row->addWidget(m_workColumn, 1);
    // The hairline is in no layout: applyLayout() places it by hand over the column's left edge.
    // It lets mouse events through so that it takes no clicks from the widgets beneath.
    m_hairline = new QWidget(m_workColumn);
    m_hairline->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hairline->setAutoFillBackground(true);

    setAutoFillBackground(true);
    // These handlers only schedule, so an action that emits several of the signals still costs one
    // rebuild.
    connect(&workspace, &Workspace::historyChanged, this, &DesktopView::scheduleRefresh);
    connect(&workspace, &Workspace::activeProjectIDChanged, this, &DesktopView::scheduleRefresh);
    connect(&workspace, &Workspace::accessChanged, this, &DesktopView::scheduleRefresh);
    connect(&workspace, &Workspace::selectedChanged, this, &DesktopView::onSelectedChanged);
    connect(&workspace, &Workspace::areaChanged, this, &DesktopView::onAreaChanged);
    connect(&settings, &InterfaceSettings::changed, this, &DesktopView::scheduleRefresh);
    // Live runs starting, pausing and ending, approvals and collaborations mark the rows and the panes.
    connect(&workspace.sessions(), &WorkspaceSessions::aboutToChange, this, &DesktopView::scheduleRefresh);
    connect(&workspace.composer(), &ComposerContext::changed, this, &DesktopView::scheduleRefresh);
    // A streamed write moves the live target and updates the workbench in place, without a redraw.
    connect(&workspace.sessions(), &WorkspaceSessions::streamFrameChanged, this, &DesktopView::followLiveTarget);
    connect(&workspace.sessions(), &WorkspaceSessions::currentOperationChanged, this, &DesktopView::followLiveTarget);
    // The quick test's button and the workbench follow the manual test runs.
    connect(&StudioTestRuns::of(workspace), &StudioTestRuns::activeChanged, this, &DesktopView::scheduleRefresh);
    connect(&workspace, &Workspace::noticeChanged, this, [this] {
        // Closing the alert sets the notice back to empty, and an empty notice needs no alert.
        const auto& notice = m_workspace.notice();
        if (!notice)
            return;
        if (auto* shown = findChild<QMessageBox*>(QStringLiteral("NoticeAlert"))) {
            // The open alert shows the latest notice; dismissing it must not drop one unseen.
            shown->setText(*notice);
            return;
        }
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Tamsel"), *notice, QMessageBox::NoButton, this);
        // The lookup above finds an open alert by this name, so the two strings must stay equal.
        box->setObjectName(QStringLiteral("NoticeAlert"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        plaintext::labelsOf(box);
        alertwidth::keepTitleWhole(*box);
        box->addButton(QStringLiteral("好"), QMessageBox::RejectRole);
        Workspace* ws = &m_workspace;
        connect(box, &QMessageBox::finished, this, [ws, box] {
            // The closed alert waits for its deletion; a notice set meanwhile gets an alert of its own.
            box->setObjectName(QString());
            ws->setNotice(std::nullopt);
        });
        // open() returns at once and the box deletes itself on close, so nothing here waits for
        // the answer.
        box->open();
    });
    new SkinWindowDecor(*this);
    // The first pass runs directly, so the parts have their content and colours before the window
    // is first shown.
    refresh();
    // A notice set before the connection above was made would otherwise go unseen. The signal is
    // raised again through the event queue, so the alert opens after construction has finished.
    if (m_workspace.notice())
        QMetaObject::invokeMethod(&workspace, "noticeChanged", Qt::QueuedConnection);
}

DesktopView::~DesktopView() = default;

// Put together from the history on each call, so a newly generated skin is found without a cache
// to invalidate.
QList<AppSkin> DesktopView::skinCatalog() const
{
    return skincatalog::catalog(m_workspace.history().generatedSkins);
}

// The window keeps no skin of its own: the stored id is resolved against the current catalog each
// time.
AppSkin DesktopView::skin() const
{
    return skincatalog::resolve(m_settings.skinID(), skinCatalog());
}

// No refresh is scheduled here, because the settings' changed signal is connected to
// scheduleRefresh().
void DesktopView::setSkin(const AppSkin& skin)
{
    m_settings.setSkinID(skin.id());
}

SkinPalette DesktopView::ink() const
{
    return SkinPalette::of(skin());
}

// ---- places

DesktopDestination DesktopView::currentDestination() const
{
    // refresh() records this value as a visit and applyDestination() turns it back into state. A
    // detail that should survive back and forward has to be carried in both.
    switch (m_workspace.area()) {
    case Area::chat:
        return DesktopDestination::chat(m_workspace.selected(), m_state.showingArchive);
    case Area::projects:
        // The projects area without an active project is recorded as the review place, so
        // returning to that visit opens Area::review.
        if (const auto active = m_workspace.activeProjectID())
            return DesktopDestination::project(*active);
        return DesktopDestination::review();
    case Area::tasks:
        return DesktopDestination::tasks(m_state.taskFilter);
    case Area::files:
        // Without a library a default section stands in, so the visit can still be recorded.
        return DesktopDestination::materials(m_library ? m_library->section() : LibrarySpaceSection());
    case Area::schedules:
        return DesktopDestination::schedules();
    case Area::customize:
        return DesktopDestination::customize(m_state.customization);
    case Area::roles:
        return DesktopDestination::role(m_state.roleID);
    case Area::review:
        return DesktopDestination::review();
    case Area::skins:
        return DesktopDestination::skins();
    }
    // Reached only for a value outside the cases above, which is then treated as the chat area.
    return DesktopDestination::chat(m_workspace.selected(), m_state.showingArchive);
}

// The test that canNavigate() and navigate() both hand to the history, so that a visit whose
// target has been deleted can be told from one that still opens.
bool DesktopView::destinationExists(const DesktopDestination& destination) const
{
    const History& history = m_workspace.history();
    if (const auto* chat = destination.as<DesktopDestination::Chat>()) {
        // A visit without a conversation counts only while nothing is selected. applyDestination()
        // cannot deselect, so with a chat selected it would open that chat instead.
        if (!chat->conversation)
            return !m_workspace.selected();
        // A chat archived after an ordinary visit no longer counts for that visit, while a visit
        // recorded with the archive showing accepts it either way.
        const Conversation* conversation = history.conversation(*chat->conversation);
        return conversation && (chat->archived || !conversation->isArchived());
    }
    // Only a section of the space kind can disappear. The other sections stand even when no
    // library is set.
    if (const auto* materials = destination.as<DesktopDestination::Materials>())
        return materials->section.kind != LibrarySpaceSection::Kind::space ||
               (m_library && m_library->space(materials->section.space));
    if (const auto* customize = destination.as<DesktopDestination::Customize>())
        // A server's page stands while the registry holds it, the Drive page while the account is connected.
        return customize->selection.kind == CustomizationSelection::Kind::drive
            ? DriveLibraryAccount::shared().connected()
            : customize->selection.kind != CustomizationSelection::Kind::server
                || customizemodule::hasServer(customize->selection.serverID);
    if (const auto* role = destination.as<DesktopDestination::Role>()) {
        // The roles page with no role chosen has nothing that could be deleted.
        if (!role->role)
            return true;
        for (const GPTProfile& listed : workspaceroles::roles(m_workspace))
            if (listed.id == *role->role)
                return true;
        return false;
    }
    if (const auto* project = destination.as<DesktopDestination::Project>())
        return ConversationActions::findProject(m_workspace, project->project).has_value();
    // The remaining places, such as tasks, schedules and skins, name no stored item that could go
    // missing.
    return true;
}

// Asks the same question as navigate(), so a control enabled by this result has a visit to go to.
bool DesktopView::canNavigate(int step) const
{
    return m_state.navigation
        .target(step, [this](const DesktopDestination& destination) { return destinationExists(destination); })
        .has_value();
}

void DesktopView::navigate(int step)
{
    const auto target = m_state.navigation.target(
        step, [this](const DesktopDestination& destination) { return destinationExists(destination); });
    if (!target)
        return;
    // The index moves before the place is applied, so when the next refresh records the current
    // place the history already stands on this visit.
    m_state.navigation.index = *target;
    applyDestination(m_state.navigation.visits.at(*target));
    scheduleRefresh();
}

// Restores a visit by going through the same state and openArea() calls as a user's choice. State
// that a page reads is set before its area opens.
void DesktopView::applyDestination(const DesktopDestination& destination)
{
    if (const auto* materials = destination.as<DesktopDestination::Materials>()) {
        openArea(Area::files);
        if (m_library)
            m_library->go(materials->section);
    } else if (const auto* customize = destination.as<DesktopDestination::Customize>()) {
        m_state.customization = customize->selection;
        openArea(Area::customize);
    } else if (const auto* tasks = destination.as<DesktopDestination::Tasks>()) {
        m_state.taskFilter = tasks->filter;
        openArea(Area::tasks);
    } else if (const auto* role = destination.as<DesktopDestination::Role>()) {
        m_state.roleID = role->role;
        openArea(Area::roles);
    } else if (const auto* project = destination.as<DesktopDestination::Project>()) {
        // The visit holds only the project's id, so the project is looked up again. If it is gone,
        // the window stays where it is.
        const std::optional<LocalProject> stored = ConversationActions::findProject(m_workspace, project->project);
        if (!stored)
            return;
        ConversationActions::of(m_workspace).openProject(*stored);
        openArea(Area::projects);
    } else if (destination.as<DesktopDestination::Skins>()) {
        openArea(Area::skins);
    } else if (destination.as<DesktopDestination::Schedules>()) {
        openArea(Area::schedules);
    } else if (destination.as<DesktopDestination::Review>()) {
        openArea(Area::review);
    } else if (const auto* chat = destination.as<DesktopDestination::Chat>()) {
        // This also selects the current conversation again. The visit's own conversation is
        // selected after it and so has the last word.
        openArea(Area::chat);
        if (chat->conversation)
            ConversationActions::of(m_workspace).select(*chat->conversation);
        // Must come after openArea(), which clears the flag. Set earlier, a visit to the archive
        // would come back as the ordinary list.
        m_state.showingArchive = chat->archived;
    }
}

void DesktopView::openArea(Area area)
{
    // Opening an area leaves the archive, so callers that want it shown set the flag afterwards,
    // as applyDestination() does.
    m_state.showingArchive = false;
    if (area == Area::chat) {
        // With a conversation selected, the way into the chat area is to select it again through
        // the actions. With none selected, only the area is switched.
        if (const auto selected = m_workspace.selected())
            ConversationActions::of(m_workspace).select(*selected);
        else
            m_workspace.setArea(Area::chat);
    } else {
        m_workspace.setArea(area);
    }
    scheduleRefresh();
}

// ---- sidebar

QList<Conversation> DesktopView::visibleChats() const
{
    // A query of nothing but spaces is empty after trimming, so it returns the full list rather
    // than searching for spaces. Archived conversations are not filtered out here.
    const QString needle = text::trimmed(m_state.query);
    const QList<Conversation>& all = m_workspace.history().conversations;
    if (needle.isEmpty())
        return all;
    QList<Conversation> found;
    for (const Conversation& conversation : all) {
        bool match = conversation.title.contains(needle, Qt::CaseInsensitive);
        // The loop condition tests the match first, so a hit in the title reads no messages and a
        // hit in message 2 stops before message 3.
        for (qsizetype i = 0; !match && i < conversation.messages.size(); ++i)
            match = conversation.messages.at(i).text.toString().contains(needle, Qt::CaseInsensitive);
        if (match)
            found.append(conversation);
    }
    return found;
}

// Clears the archive, the search and its text, and expands the recent list, so that the new chat's
// row is not left behind a filter or a folded section.
void DesktopView::startRecentChat()
{
    m_state.showingArchive = false;
    m_state.searching = false;
    m_state.query.clear();
    m_state.recentExpanded = true;
    m_state.compactShowsBrowser = false;
    ConversationActions::of(m_workspace).newChat();
    scheduleRefresh();
}

void DesktopView::startProjectChat(const LocalProject& project)
{
    m_state.showingArchive = false;
    m_state.searching = false;
    m_state.query.clear();
    m_state.projectsExpanded = true;
    // The project's own fold is opened as well as the section's. With either one closed, the new
    // chat's row would stay hidden.
    m_state.collapsedProjects.remove(project.id);
    m_state.compactShowsBrowser = false;
    ConversationActions::of(m_workspace).newChat(project);
    scheduleRefresh();
}

void DesktopView::setSidebarVisible(bool visible)
{
    m_state.sidebarVisible = visible;
    scheduleRefresh();
}

void DesktopView::setSearching(bool searching)
{
    m_state.searching = searching;
    // Leaving the search also drops its text. Otherwise visibleChats() would go on filtering after
    // the search was closed.
    if (!searching)
        m_state.query.clear();
    scheduleRefresh();
}

void DesktopView::setQuery(const QString& query)
{
    // Setting the same text again returns early and saves a rebuild.
    if (m_state.query == query)
        return;
    m_state.query = query;
    scheduleRefresh();
}

void DesktopView::setShowingArchive(bool archived)
{
    m_state.showingArchive = archived;
    scheduleRefresh();
}

void DesktopView::setTaskFilter(TaskHistoryFilter filter)
{
    m_state.taskFilter = filter;
    scheduleRefresh();
}

void DesktopView::setCustomization(CustomizationSelection selection)
{
    m_state.customization = selection;
    scheduleRefresh();
}

void DesktopView::setRoleID(std::optional<QUuid> id)
{
    m_state.roleID = id;
    scheduleRefresh();
}

// Takes a pointer to a bool member of State, so one function can flip whichever flag the caller
// names.
void DesktopView::toggleExpanded(bool State::*flag)
{
    m_state.*flag = !(m_state.*flag);
    scheduleRefresh();
}

void DesktopView::toggleProjectCollapsed(const QUuid& project)
{
    // remove() tells whether the id was in the set. The first call finds nothing and inserts it,
    // which folds the project; the second removes it, which unfolds it.
    if (!m_state.collapsedProjects.remove(project))
        m_state.collapsedProjects.insert(project);
    scheduleRefresh();
}

// A leave clears the hover only if it still belongs to that row, because the next row's enter may
// come first. Enter A, enter B, leave A keeps B hovered. No refresh is scheduled, so moving the
// mouse does not rebuild the window.
void DesktopView::setHoveredConversation(const std::optional<QUuid>& id, bool entered)
{
    if (entered)
        m_state.hoveredConversation = id;
    else if (m_state.hoveredConversation == id)
        m_state.hoveredConversation.reset();
}

void DesktopView::setHoveredProject(const std::optional<QUuid>& id, bool entered)
{
    if (entered)
        m_state.hoveredProject = id;
    else if (m_state.hoveredProject == id)
        m_state.hoveredProject.reset();
}

void DesktopView::confirmDeletion(const Conversation& conversation)
{
    const DestructiveConfirmation box{QStringLiteral("DeleteConfirmation"), QStringLiteral("Tamsel"),
                                      QStringLiteral("删除「") + conversation.title + QStringLiteral("」？"),
                                      QStringLiteral("将删除此对话的消息和任务记录，并结束它正在运行的任务和终端。"),
                                      QStringLiteral("删除"), QString()};
    // The callback keeps the id and not the reference, since the history may change while the
    // question is open.
    const QUuid id = conversation.id;
    box.open(this, [this, id] { ConversationActions::of(m_workspace).deleteConversation(id); });
}

void DesktopView::renameConversation(const QUuid& id)
{
    // The pointer leads into the history and is used only to fill the field. The accept handler
    // works from the id.
    const Conversation* conversation = m_workspace.history().conversation(id);
    if (!conversation)
        return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("RenameDialog"));
    dialog->setWindowTitle(QStringLiteral("重命名对话"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("重命名对话"), dialog));
    auto* field = new QLineEdit(conversation->title, dialog);
    field->setObjectName(QStringLiteral("RenameField"));
    field->setFixedSize(300, 26);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    save->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The field is a child of the dialog and is read when the dialog is accepted, before the
    // dialog is deleted. Cancelling emits no accepted signal, so the title stays.
    connect(dialog, &QDialog::accepted, this, [this, field, id] {
        ConversationActions::of(m_workspace).rename(id, field->text());
    });
    field->setFocus();
    field->selectAll();
    dialog->open();
}

void DesktopView::exportConversation(const QUuid& id)
{
    const Conversation* found = m_workspace.history().conversation(id);
    if (!found)
        return;
    // A copy, since the history may change while the file dialog is open. The file therefore holds
    // the conversation as it was when the export began.
    const Conversation conversation = *found;
    QString name = conversation.title;
    // Slash and colon have a meaning in paths, so both become hyphens: "a/b: c" is suggested as
    // "a-b- c.md".
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("ExportDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("导出"));
    dialog->selectFile(name + QStringLiteral(".md"));
    // The lambda captures nothing and takes its data as parameters. A coroutine copies its
    // parameters into its frame, while captures would die with the temporary lambda at the first
    // suspension.
    async::launch([](QPointer<Workspace> workspace, QFileDialog* dialog, Conversation conversation) -> QCoro::Task<> {
        const std::optional<QString> path = co_await filechooser::chooseOne(dialog);
        // No path means the user cancelled. The workspace is checked again because it may have
        // been destroyed during the wait.
        if (!path || !workspace)
            co_return;
        try {
            atomicfile::write(*path, conversation.markdown().toUtf8());
        } catch (const FileError& error) {
            // A failed write becomes a notice, which the window shows through its usual alert.
            workspace->setNotice(QStringLiteral("导出失败。") + QString::fromUtf8(error.what()));
        }
    }(QPointer<Workspace>(&m_workspace), dialog, conversation));
}

namespace {

QCoro::Task<> useFolder(QPointer<Workspace> workspace, QString path)
{
    // The caller waited for the folder dialog before this, so the workspace may no longer exist.
    if (!workspace)
        co_return;
    const StoredUrl folder = StoredUrl::fromLocalPath(path, true);
    // The area is read after the choice, so the folder goes by what is showing then: attached in
    // the chat area, used as a project in the others.
    if (workspace->area() == Area::chat)
        co_await conversationfolder::attach(*workspace, folder);
    else
        co_await conversationfolder::useProject(*workspace, folder);
}

}  // namespace

// Starts the question without waiting for it. The workspace's pickFolder hook awaits askFolder()
// instead, so its caller resumes once the folder has been handled.
void DesktopView::pickFolder()
{
    async::launch(askFolder());
}

QCoro::Task<> DesktopView::askFolder()
{
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("FolderDialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("选取目录"));
    // The dialog starts in the history's directory when that is a local one, and otherwise
    // wherever Qt opens it.
    if (const std::optional<StoredUrl>& directory = m_workspace.history().directory; directory && directory->url().isLocalFile())
        dialog->setDirectory(directory->url().toLocalFile());
    // Taken before the wait, because the window may be destroyed during it. After the co_await the
    // code uses this local pointer and no member.
    QPointer<Workspace> workspace(&m_workspace);
    const std::optional<QString> path = co_await filechooser::chooseOne(dialog);
    if (path && !path->isEmpty())
        co_await useFolder(workspace, *path);
}

// Selects the chat and then shows the archive around it. The query is cleared so that an old
// search cannot filter the opened chat out of the list.
void DesktopView::openArchive(const QUuid& id)
{
    ConversationActions::of(m_workspace).select(id);
    m_state.showingArchive = true;
    m_state.query.clear();
    scheduleRefresh();
}

// ---- right pane

bool DesktopView::paneOpen() const
{
    // The pane belongs to the chat area. Other areas leave both flags alone, so a docked browser
    // is there again on the way back.
    return m_workspace.area() == Area::chat && (m_state.browserDocked || m_state.inspectorOpen);
}

WorkspacePaneLayout DesktopView::paneLayout() const
{
    // A drag in progress overrides the saved split: with 0.5 saved and the handle at 0.6, the
    // layout uses 0.6 until the drag is committed or dropped.
    const double fraction = m_state.resizingBrowser.value_or(m_settings.browserSplitFraction());
    return WorkspacePaneLayout::compute(width(), m_state.sidebarVisible, paneOpen(), fraction);
}

QString DesktopView::panelAction() const
{
    return m_state.browserDocked || m_state.inspectorOpen ? QStringLiteral("收起工作台分栏")
                                                          : QStringLiteral("展开工作台分栏");
}

void DesktopView::setBrowserDocked(bool docked)
{
    // Only the step from undocked to docked brings the browser forward. Setting true again leaves
    // the compact view as the user has it.
    const bool became = docked && !m_state.browserDocked;
    m_state.browserDocked = docked;
    if (became) {
        // A dock that restores an earlier one keeps the inspectingBrowser choice as it was. The
        // restore flag serves once and is cleared just below.
        if (!m_state.restoreDockedBrowser)
            m_state.inspectingBrowser = true;
        m_state.restoreDockedBrowser = false;
        // A waiting approval card keeps the chat in front (permission requests come with desktop automation).
        m_state.compactShowsBrowser = !m_workspace.sessions().shown().approval().has_value();
    }
    scheduleRefresh();
}

void DesktopView::setCompactShowsBrowser(bool shows)
{
    m_state.compactShowsBrowser = shows;
    scheduleRefresh();
}

void DesktopView::setResizingBrowser(std::optional<double> fraction)
{
    // A drag calls this over and over, so it only lays out again and does not rebuild the parts.
    m_state.resizingBrowser = fraction;
    applyLayout();
}

void DesktopView::commitBrowserFraction(double fraction)
{
    // The drag value is dropped first, since paneLayout() prefers it to the saved one. The layout
    // is then applied at once instead of waiting for the refresh that the settings may trigger.
    m_state.resizingBrowser.reset();
    m_settings.setBrowserSplitFraction(fraction);
    applyLayout();
}

void DesktopView::setShowingChatDetails(bool shown)
{
    m_state.showingChatDetails = shown;
}

// ---- refresh

void DesktopView::closeComposerMenus()
{
    // Without panes or a chat column there are no menus to close.
    ChatColumn* chat = m_panes ? m_panes->chatColumn() : nullptr;
    if (!chat)
        return;
    ComposerState& composer = chat->composerState();
    if (composer.choosingModel() || composer.choosingEffort() || composer.choosingAccess())
        composer.closeMenus();
}

// The inspector, its run and path, and the studio request belong to the chat being left, so they
// are cleared. The docked flag is not touched, so a docked browser stays across chats.
void DesktopView::onSelectedChanged()
{
    closeComposerMenus();
    m_state.compactShowsBrowser = false;
    m_state.inspectorOpen = false;
    m_state.inspectorRunID.reset();
    m_state.studioRequest.reset();
    m_state.inspectorPath.reset();
    m_state.restoreDockedBrowser = false;
    scheduleRefresh();
}

// Unlike a change of chat, this keeps the inspector's state, which still fits the selected
// conversation on return.
void DesktopView::onAreaChanged()
{
    closeComposerMenus();
    m_state.compactShowsBrowser = false;
    scheduleRefresh();
}

void DesktopView::scheduleRefresh()
{
    // One pending refresh covers later changes too, because it reads the state when it runs and
    // not when it was asked for.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // A zero timer fires once control is back in the event loop. With the window as its context,
    // it is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // A direct refresh in the meantime has cleared the flag, and this turn then has nothing
        // left to do.
        if (m_refreshScheduled)
            refresh();
    });
}

void DesktopView::setAccountButton(RelayQuotaMonitor* monitor, std::function<void()> open)
{
    m_accountMonitor = monitor;
    m_openAccount = std::move(open);
    scheduleRefresh();
}

AccountRailTrigger* DesktopView::makeAccountButton(bool expanded, QWidget* parent) const
{
    // The button needs both the monitor and the callback. Callers must expect null until
    // setAccountButton() has supplied them.
    if (!m_accountMonitor || !m_openAccount)
        return nullptr;
    auto* button = new AccountRailTrigger(m_workspace.models(), *m_accountMonitor, expanded, ink(), parent);
    button->setObjectName(QStringLiteral("AccountRailTrigger"));
    // The callback is copied into the connection, so a button keeps the one it was made with. A
    // later setAccountButton() reaches the rail through the refresh it schedules.
    connect(button, &QAbstractButton::clicked, this, [open = m_openAccount] { open(); });
    return button;
}

void DesktopView::setLibrary(LibrarySpaceStore* library)
{
    // The old library's signals are cut before the pointer changes, or they would go on scheduling
    // refreshes for this window.
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    // Forgets what was handed over, so the new library receives the outputs even if the list has
    // not changed.
    m_ingestedOutputs.reset();
    if (m_library) {
        // Sections chosen in the library are places of the window's history.
        connect(m_library, &LibrarySpaceStore::changed, this,
                [this, shown = std::make_shared<LibrarySpaceSection>(m_library->section())] {
                    // The signal can come for changes other than the section, so only a section
                    // different from the last one seen goes on. That section sits behind a shared
                    // pointer because captures are const in this lambda.
                    if (!m_library || m_library->section() == *shown)
                        return;
                    *shown = m_library->section();
                    scheduleRefresh();
                });
    }
    syncLibraryOutputs();
    scheduleRefresh();
}

LibrarySpaceStore* DesktopView::library() const
{
    return m_library;
}

void DesktopView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Outputs are held back while the window is hidden, so the show has to catch up on them.
    syncLibraryOutputs();
}

void DesktopView::syncLibraryOutputs()
{
    // Called from each refresh, so it returns early when there is no library or the window is not
    // visible.
    if (!m_library || !isVisible())
        return;
    const QList<OutputFile>& files = m_workspace.history().files;
    QList<QUuid> ids;
    ids.reserve(files.size());
    for (const OutputFile& file : files)
        ids.append(file.id);
    // The ids are compared in order, so an added or removed file starts a new ingest. After a
    // reset there is no list to equal, and even an empty one is handed over once.
    if (m_ingestedOutputs == ids)
        return;
    // Noted before the ingest starts, so refreshes that come while it runs do not launch it again.
    m_ingestedOutputs = ids;
    QPointer<LibrarySpaceStore> library(m_library);
    async::launch([](QPointer<LibrarySpaceStore> library, QList<OutputFile> files) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await library->ingest(files);
        } catch (...) {
            failure = std::current_exception();
        }
        // The ingest may outlast the library, so the guarded pointer is checked before the failure
        // is reported on it.
        if (failure && library)
            library->setIssue(async::describe(failure));
    }(library, files));
}

// For callers that need the window up to date on return. It also settles a refresh that was
// already scheduled.
void DesktopView::refreshNow()
{
    refresh();
}

void DesktopView::applyLayout()
{
    const WorkspacePaneLayout layout = paneLayout();
    // The last value is empty before the first layout, so the first pass never counts as a change
    // of mode.
    if (m_lastSideBySide && *m_lastSideBySide != layout.sideBySide && m_state.resizingBrowser) {
        // Leaving or entering side by side abandons a drag in progress.
        m_state.resizingBrowser.reset();
        // Goes at most one level deep: with the drag value gone the test above fails, and the
        // saved split is used.
        applyLayout();
        return;
    }
    m_lastSideBySide = layout.sideBySide;
    const Area area = m_workspace.area();
    const bool daily = interfaceLayout() == InterfaceLayout::daily;
    int sidebarWidth = int(layout.sidebarWidth);
    // The skins area sets its own sidebar width over the computed one: 0 in the daily layout,
    // which hides the sidebar below, and 66 otherwise.
    if (area == Area::skins)
        sidebarWidth = daily ? 0 : 66;
    const bool sidebarShown = m_state.sidebarVisible && sidebarWidth > 0;
    // The two are equal exactly when the sidebar is in the wrong state, for example hidden while
    // it should be shown. isHidden() is used because isVisible() is also false for as long as the
    // window itself is not shown.
    if (m_sidebar->isHidden() == sidebarShown)
        m_sidebar->setVisible(sidebarShown);
    m_sidebar->setFixedWidth(sidebarWidth);
    m_panes->apply(layout);
    const bool hairline = m_state.sidebarVisible && area == Area::chat;
    if (m_hairline->isHidden() == hairline)
        m_hairline->setVisible(hairline);
    if (hairline) {
        // One pixel wide and as tall as the column, so it has to be set again on each resize. It
        // is raised because the column's other children would cover it.
        m_hairline->setGeometry(0, 0, 1, m_workColumn->height());
        m_hairline->raise();
    }
}

void DesktopView::refresh()
{
    // Cleared first, so that a change signalled during this pass can schedule another one instead
    // of being lost.
    m_refreshScheduled = false;
    syncLibraryOutputs();
    const SkinPalette palette = ink();
    QPalette colours = this->palette();
    colours.setColor(QPalette::Window, palette.surface);
    colours.setColor(QPalette::WindowText, palette.text);
    colours.setColor(QPalette::ButtonText, palette.text);
    colours.setColor(QPalette::Text, palette.text);
    colours.setColor(QPalette::Highlight, palette.accent);
    colours.setColor(QPalette::PlaceholderText, palette.muted);
    // Setting a palette sends change events down to the child widgets, so it is done only when a
    // colour differs.
    if (colours != this->palette())
        setPalette(colours);
    QPalette hairline = m_hairline->palette();
    hairline.setColor(QPalette::Window, SkinPalette::withAlpha(palette.line, 0.9));
    m_hairline->setPalette(hairline);

    const Area area = m_workspace.area();
    const bool chat = area == Area::chat;
    // Shown or hidden only on a change: a first explicit show of a child lays it out at once.
    if (m_header->isHidden() == chat)
        m_header->setVisible(chat);
    // The strip is the header's opposite. In the chat area a strip that is not hidden gives false
    // != true and gets hidden; elsewhere a hidden one gives true != false and gets shown.
    if (m_titleStrip->isHidden() != chat)
        m_titleStrip->setVisible(!chat);

    // The current place is recorded before the controls read the history.
    m_state.navigation.record(currentDestination());

    // A new approval card during the selected chat's run brings the chat back in the compact layout.
    const std::optional<Approval> approval = m_workspace.sessions().shown().approval();
    const std::optional<QUuid> approvalID = approval ? std::optional<QUuid>(approval->id) : std::nullopt;
    // Only a change of id counts. If the user goes back to the browser while the same card waits,
    // later refreshes do not pull the chat forward again.
    if (approvalID != m_lastApprovalID) {
        m_lastApprovalID = approvalID;
        if (approvalID && m_workspace.sessions().shown().isCurrentChatRunning())
            m_state.compactShowsBrowser = false;
    }

    // The header's branch badge follows the selected conversation's folder.
    const std::optional<QUuid> selected = m_workspace.selected();
    // Null when nothing is selected or the id is not in the history. The folder is then empty and
    // no probe starts.
    const Conversation* conversation = selected ? m_workspace.history().conversation(*selected) : nullptr;
    const QString folder = conversation && conversation->projectFolder && conversation->projectFolder->isLocalFile()
                               ? conversation->projectFolder->localPath()
                               : QString();
    // The probe is read again for another folder and whenever a run starts or ends (a run may check out).
    const std::pair<QString, std::optional<QUuid>> context{folder, m_workspace.sessions().shown().currentRun()};
    if (m_probedContext != context) {
        // A new context: the old badge never shows for it; the probe reads off the main thread.
        m_state.branch.reset();
        // The quick test has no folder until the new probe has found a test command there.
        m_state.testableFolder.reset();
        m_probedContext = context;
        if (!folder.isEmpty()) {
            using Probe = std::pair<std::optional<QString>, bool>;
            auto* watcher = new QFutureWatcher<Probe>(this);
            connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, context] {
                watcher->deleteLater();
                // An answer for an earlier context is dropped. Switch from folder A to B while A
                // is being read, and A's result finds B recorded here and changes nothing.
                if (m_probedContext != context)
                    return;
                m_state.branch = watcher->result().first;
                if (watcher->result().second)
                    m_state.testableFolder = context.first;
                // The probe ends after the refresh that started it, so the header is rebuilt by
                // itself to show the badge.
                m_header->rebuild();
            });
            // The worker gets only a copy of the folder path and touches no widget or member. Its
            // answer reaches the window through the watcher on the main thread.
            watcher->setFuture(QtConcurrent::run([folder]() -> Probe {
                bool testable = false;
                try {
                    // Testable means that the test action yields at least one command line. A
                    // thrown exception leaves it false.
                    testable = !projectaction::commands(ProjectAction::test, folder, false).lines.isEmpty();
                } catch (const std::exception&) {
                    // No build or test entry: no quick test.
                }
                return {gitbranch::read(folder), testable};
            }));
        }
    }

    m_sidebar->rebuild();
    // Only the one that is showing is rebuilt. The other gets its turn in the refresh that follows
    // a change of area.
    if (chat)
        m_header->rebuild();
    else
        m_titleStrip->rebuild();
    m_panes->rebuild();
    // Comes after the rebuilds, so that the sizes are applied to the new contents.
    applyLayout();
    update();
    // Sent once the parts and the layout are up to date, so a listener that reads the window sees
    // the finished state.
    emit stateChanged();
    // Follows the live run's file, and hands the workbench its inputs.
    followLiveTarget();
}

// A new width can change the pane layout but not the contents, so this lays out without a rebuild.
void DesktopView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
    // The row was laid out before the sidebar took its width for this size:
    // lay it out again now rather than after a frame that shows the old one.
    layout()->activate();
}

void DesktopView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event comes both when the window gains and when it loses activation. Only the loss
    // closes the composer's menus, so they do not stay open over another window.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        closeComposerMenus();
}
