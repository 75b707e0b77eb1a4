/*
 * Builds the projects page: a header with project actions, a switch between chats and tools, and a
 * stack that shows one page at a time. The workspace is the source of truth; its signals lead to
 * rebuild, which reads the active project and the folder and picks the page. The tools page is
 * built once and kept, since it carries the command, the job and the terminal, while the other
 * pages are made afresh for each rebuild. The host supplies the outward actions as callbacks, and
 * registerModule wires them up.
 */
#include "ui/projects/ProjectDesk.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "projects/ProjectTerminals.h"
#include "store/ConversationActions.h"
#include "store/History.h"
#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"
#include "store/WorkspaceTerminals.h"
#include "ui/projects/ProjectEditor.h"
#include "ui/projects/ProjectJob.h"
#include "ui/projects/ProjectsHost.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/ElidedToolButton.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ModuleRegistry.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A row titled with a conversation's or a project's name, cut with "…"
// where the page is narrower.
QToolButton* plainRow(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new ElidedToolButton(parent);
    button->setTitle(title);
    button->setToolTip(plaintext::toolTip(title));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QToolButton{text-align:left;padding:6px 4px;border:none;}"));
    // The icon is coloured from the parent's palette at creation; a later palette change does not
    // recolour it.
    if (!symbol.isEmpty())
        button->setIcon(icons::icon(symbol, 14, parent->palette().color(QPalette::WindowText)));
    return button;
}

// A window-modal directory save dialog, awaited.
QCoro::Task<std::optional<QString>> chooseWorktreeIn(QPointer<QWidget> window, QString name)
{
    auto* dialog = new QFileDialog(window, QString());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Save mode with AnyFile lets the user name a folder that does not exist yet, starting from
    // the proposed name.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("创建工作树"));
    dialog->selectFile(name);
    co_return co_await filechooser::chooseOne(dialog);
}

}  // namespace

ProjectDesk::ProjectDesk(Workspace& workspace, ProjectTerminals& terminals, SkinPalette ink, Actions actions,
                         QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_terminals(terminals), m_ink(std::move(ink)),
      m_actions(std::move(actions)), m_job(new ProjectJob(this))
{
    setObjectName(QStringLiteral("ProjectDesk"));
    // A callback passed by the caller, for instance a test, is kept; the real dialog is only the
    // default. The guarded pointer gives the dialog no parent window if the desk is gone by the
    // time the callback runs.
    if (!m_actions.chooseWorktree) {
        QPointer<QWidget> self(this);
        m_actions.chooseWorktree = [self](QString name) { return chooseWorktreeIn(self ? self->window() : nullptr, name); };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout();
    m_title = new ElidedLabel(QString(), Qt::ElideRight, this);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setObjectName(QStringLiteral("ProjectDeskTitle"));
    QFont titleFont = m_title->font();
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead. 13
    // points become 19.5, while 13 pixels become 19 because the result is cut to an integer.
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    else
        titleFont.setPixelSize(int(titleFont.pixelSize() * 1.5));
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    header->addWidget(m_title);
    header->addStretch(1);
    m_create = new QPushButton(QStringLiteral("创建项目"), this);
    m_edit = new QPushButton(QStringLiteral("编辑项目"), this);
    m_newChat = new QPushButton(QStringLiteral("新聊天"), this);
    for (QPushButton* button : {m_create, m_edit, m_newChat})
        header->addWidget(button);
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_actions.create)
            m_actions.create();
    });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        // The project is looked up at the click and not captured, so the button acts on the
        // project active at that moment; without one, or without a callback, nothing happens.
        if (const auto project = workspaceprojects::activeProject(m_workspace); project && m_actions.edit)
            m_actions.edit(*project);
    });
    connect(m_newChat, &QPushButton::clicked, this, [this] {
        if (const auto project = workspaceprojects::activeProject(m_workspace); project && m_actions.startChat)
            m_actions.startChat(*project);
    });
    layout->addLayout(header);

    m_switch = new QWidget(this);
    m_switch->setAccessibleName(QStringLiteral("项目内容"));
    m_switch->setMaximumWidth(200);
    auto* segments = new QHBoxLayout(m_switch);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_chatsSegment = new QPushButton(QStringLiteral("聊天"), m_switch);
    m_toolsSegment = new QPushButton(QStringLiteral("项目工具"), m_switch);
    // The two buttons are checkable but in no exclusive group. A click on the checked one would
    // uncheck it, and rebuild, called through setShowingTools, sets both states again.
    for (QPushButton* segment : {m_chatsSegment, m_toolsSegment}) {
        segment->setCheckable(true);
        segments->addWidget(segment);
    }
    connect(m_chatsSegment, &QPushButton::clicked, this, [this] { setShowingTools(false); });
    connect(m_toolsSegment, &QPushButton::clicked, this, [this] { setShowingTools(true); });
    layout->addWidget(m_switch, 0, Qt::AlignLeft);

    m_main = new QStackedWidget(this);
    // Must exist before the first rebuild, which may show this page, and stays in the stack for
    // the life of the desk.
    m_tools = buildTools();
    m_main->addWidget(m_tools);
    layout->addWidget(m_main, 1);

    connect(&m_workspace, &Workspace::historyChanged, this, &ProjectDesk::onHistory);
    connect(&m_workspace, &Workspace::activeProjectIDChanged, this, &ProjectDesk::rebuild);
    connect(&m_terminals, &ProjectTerminals::sessionsChanged, this, &ProjectDesk::refreshTools);
    connect(m_job, &ProjectJob::changed, this, &ProjectDesk::refreshCommands);
    // The folder is set before hasSession is asked, because that reads it. Taking both here rather
    // than through onHistory avoids treating the initial folder as a change and resetting the job.
    m_folder = m_workspace.history().directory;
    m_showingTerminal = m_folder && hasSession();
    rebuild();
}

ProjectDesk::~ProjectDesk() = default;

void ProjectDesk::registerModule(ModuleRegistry& modules)
{
    // A repeated registration is ignored, so the first factory for this area stays in force.
    if (modules.has(Area::projects))
        return;
    modules.add(Area::projects, [](ModuleHost& host, QWidget* parent) -> QWidget* {
        ProjectsHost* shown = host.as<ProjectsHost>();
        // The desk needs a host that also offers ProjectsHost; for another host the factory
        // returns null and the caller must cope with that.
        if (!shown)
            return nullptr;
        // The callbacks hold the host by plain pointer, so it has to outlive their use by the
        // desk.
        Actions actions;
        actions.create = [shown] { projecteditor::present(*shown, ProjectEditorMode::create()); };
        actions.edit = [shown](const LocalProject& project) {
            projecteditor::present(*shown, ProjectEditorMode::edit(project));
        };
        actions.startChat = [shown](const LocalProject& project) { shown->startProjectChat(project); };
        // Without a review sheet the callback stays empty, and an empty callback is how the desk
        // can tell that review is not offered.
        if (host.modules().hasReviewSheet())
            actions.review = [shown](const QString& folder) { shown->modules().openReviewSheet(*shown, folder); };
        return new ProjectDesk(host.workspace(), workspaceterminals::of(host.workspace()), host.ink(),
                               std::move(actions), parent);
    });
}

std::optional<QString> ProjectDesk::folderPath() const
{
    // Terminals need a path on disk, so a folder with a non-local URL counts as no folder here,
    // though m_folder itself is still set.
    if (!m_folder || !m_folder->isLocalFile())
        return std::nullopt;
    return m_folder->localPath();
}

bool ProjectDesk::hasSession() const
{
    const std::optional<QString> path = folderPath();
    // The session is looked up by folder with no chat, which keeps the desk's terminal distinct
    // from those opened for a chat in the same folder.
    return path && m_terminals.session(*path, std::nullopt) != nullptr;
}

void ProjectDesk::setShowingTools(bool tools)
{
    m_showingTools = tools;
    rebuild();
}

void ProjectDesk::onHistory()
{
    const std::optional<StoredUrl> folder = m_workspace.history().directory;
    // The history also changes for reasons that leave the folder alone, such as a renamed chat.
    // Only a new folder drops the job's state and the typed command, which belong to the old one;
    // the terminal is then shown if the new folder already has a session.
    if (folder != m_folder) {
        m_folder = folder;
        m_job->reset();
        m_command->clear();
        m_showingTerminal = hasSession();
    }
    rebuild();
}

void ProjectDesk::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A running command is stopped when the page is hidden, so it does not go on without its
    // output in view.
    if (m_job->isRunning())
        m_job->stop();
}

void ProjectDesk::rebuild()
{
    const std::optional<LocalProject> project = workspaceprojects::activeProject(m_workspace);
    const std::optional<QUuid> projectID = project ? std::optional(project->id) : std::nullopt;
    const bool switchShown = project && m_folder;
    // Moving from one project to another returns to the chats. Opening a project when none was
    // active keeps the tab, as does a rebuild for the same project. The comparison needs the
    // previous id, so m_project is updated only afterwards.
    if (switchShown && m_project && projectID != m_project)
        m_showingTools = false;
    m_project = projectID;

    m_title->setFullText(project ? project->name : QStringLiteral("项目工作区"));
    m_create->setVisible(!project);
    m_edit->setVisible(project.has_value());
    m_newChat->setVisible(project.has_value());
    m_switch->setVisible(switchShown);
    m_chatsSegment->setChecked(!m_showingTools);
    m_toolsSegment->setChecked(m_showingTools);

    QWidget* page = nullptr;
    const QList<LocalProject> projects = m_workspace.history().projects.value_or(QList<LocalProject>{});
    // The first match wins: the active project's chats unless the tools are chosen, then the tools
    // if there is a folder, then the project list, then the placeholder. A folder without a
    // project therefore goes straight to the tools.
    if (project && !m_showingTools)
        page = chatsPage(*project);
    else if (m_folder)
        page = m_tools;
    else if (!projects.isEmpty())
        page = projectsPage();
    else
        page = emptyPage(QStringLiteral("暂无项目"), QStringLiteral("folder"));

    // Pages other than the tools are new objects each time, so the previous one has to leave the
    // stack or they would pile up. deleteLater keeps it alive until the event loop runs again,
    // which matters when a click on one of its rows set off this rebuild.
    if (m_variable && m_variable != page) {
        m_main->removeWidget(m_variable);
        m_variable->deleteLater();
    }
    // The tools page joined the stack in the constructor; only a new page is added and remembered
    // for removal.
    if (page != m_tools) {
        m_variable = page;
        m_main->addWidget(page);
    }
    m_main->setCurrentWidget(page);
    // Brings the tools up to date when they come into view, after the page has been made current.
    if (page == m_tools)
        refreshTools();
}

QWidget* ProjectDesk::emptyPage(const QString& title, const QString& symbol)
{
    auto* page = new QWidget(m_main);
    page->setObjectName(QStringLiteral("ProjectDeskEmpty"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* icon = new QLabel(page);
    icon->setPixmap(icons::pixmap(symbol, 36, m_ink.muted));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* label = new QLabel(title, page);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget* ProjectDesk::chatsPage(const LocalProject& project)
{
    QList<Conversation> chats;
    // A conversation without an archived flag counts as not archived. The history's order is kept.
    for (const Conversation& conversation : m_workspace.history().conversations)
        if (conversation.projectID == project.id && !conversation.archived.value_or(false))
            chats.append(conversation);
    if (chats.isEmpty())
        return emptyPage(QStringLiteral("暂无聊天"), QStringLiteral("bubble.left"));
    auto* page = new QWidget(m_main);
    page->setObjectName(QStringLiteral("ProjectChats"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Conversation& conversation : chats) {
        QToolButton* row = plainRow(conversation.title, QString(), page);
        // Only the id is captured, since the local list of conversations is gone by the time the
        // row is clicked.
        const QUuid id = conversation.id;
        connect(row, &QToolButton::clicked, this, [this, id] { ConversationActions::of(m_workspace).select(id); });
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return page;
}

QWidget* ProjectDesk::projectsPage()
{
    auto* page = new QWidget(m_main);
    page->setObjectName(QStringLiteral("ProjectList"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const LocalProject& project : m_workspace.history().projects.value_or(QList<LocalProject>{})) {
        QToolButton* row = plainRow(project.name, project.symbol.value_or(QStringLiteral("folder")), page);
        // The project is captured by value because the loop variable refers to a temporary list.
        // The row thus opens the project as it was when the page was built, and a history change
        // rebuilds the page with current data.
        connect(row, &QToolButton::clicked, this, [this, project] {
            ConversationActions::of(m_workspace).openProject(project);
        });
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return page;
}
