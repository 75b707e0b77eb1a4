/*
 * Builds the tools page of the desk and carries out its operations. An operation checks the folder
 * and the job, sets m_showingTerminal, calls refreshTools and, for commands and Git, hands the job
 * a function that creates the coroutine to run. refreshTools chooses between the terminal pane and
 * the command page and ends in refreshCommands, which sets the buttons, output and saved-command
 * menu from the job and the history. Both refreshes use the widgets without null tests, so
 * buildTools has to come first.
 */
#include "ui/projects/ProjectDesk.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "projects/ProjectTerminals.h"
#include "store/History.h"
#include "store/Workspace.h"
#include "ui/projects/ProjectDeskCommands.h"
#include "ui/projects/ProjectJob.h"
#include "ui/projects/ProjectTerminalPane.h"
#include "ui/kit/Icons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Creates the widgets once and wires them up; texts that depend on state, such as those of the
// terminal and run buttons, are left to refreshTools and refreshCommands. The caller receives the
// page, which is already a child of the desk.
QWidget* ProjectDesk::buildTools()
{
    auto* tools = new QWidget(this);
    tools->setObjectName(QStringLiteral("ProjectTools"));
    auto* layout = new QVBoxLayout(tools);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* folderRow = new QHBoxLayout();
    auto* icon = new QLabel(tools);
    icon->setPixmap(icons::pixmap(QStringLiteral("folder"), 14, m_ink.muted));
    folderRow->addWidget(icon);
    m_path = plaintext::label(QString(), tools);
    m_path->setObjectName(QStringLiteral("ProjectFolderPath"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette secondary = m_path->palette();
    secondary.setColor(QPalette::WindowText, m_ink.muted);
    m_path->setPalette(secondary);
    folderRow->addWidget(m_path, 1);
    layout->addLayout(folderRow);

    // The terminal menu (a main part and one entry) and the Git menu.
    // The row gives way to the page's width; narrow, it folds (foldActions).
    auto* actionsRow = new QWidget(tools);
    actionsRow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* actions = new QHBoxLayout(actionsRow);
    actions->setContentsMargins(0, 0, 0, 0);
    m_terminal = new QToolButton(tools);
    m_terminal->setObjectName(QStringLiteral("ProjectTerminalMenu"));
    // The main part of the button toggles the embedded terminal through clicked, while the arrow
    // opens the menu with the system terminal entry.
    m_terminal->setPopupMode(QToolButton::MenuButtonPopup);
    auto* terminalMenu = new QMenu(m_terminal);
    // The folder is looked up when the entry is triggered, not when the menu is built, so the
    // entry follows a change of folder. A non-empty return value is the notice to show.
    connect(terminalMenu->addAction(QStringLiteral("在系统终端中打开")), &QAction::triggered, this, [this] {
        if (const std::optional<QString> path = folderPath()) {
            const QString problem = projectdesk::openSystemTerminal(*path);
            if (!problem.isEmpty())
                m_workspace.setNotice(problem);
        }
    });
    m_terminal->setMenu(terminalMenu);
    connect(m_terminal, &QToolButton::clicked, this, &ProjectDesk::toggleTerminal);
    actions->addWidget(m_terminal);

    m_git = new QToolButton(tools);
    m_git->setObjectName(QStringLiteral("ProjectGitMenu"));
    m_git->setText(QStringLiteral("Git"));
    m_git->setPopupMode(QToolButton::InstantPopup);
    auto* gitMenu = new QMenu(m_git);
    connect(gitMenu->addAction(QStringLiteral("查看状态")), &QAction::triggered, this, [this] { runGit(0); });
    connect(gitMenu->addAction(QStringLiteral("查看差异")), &QAction::triggered, this, [this] { runGit(1); });
    QAction* review = gitMenu->addAction(QStringLiteral("审查与暂存…"));
    review->setObjectName(QStringLiteral("ProjectReview"));
    // Decided once, while the page is built. The handler tests the callback again before it calls
    // it.
    review->setEnabled(static_cast<bool>(m_actions.review));
    connect(review, &QAction::triggered, this, [this] {
        if (const std::optional<QString> path = folderPath(); path && m_actions.review)
            m_actions.review(*path);
    });
    connect(gitMenu->addAction(QStringLiteral("新建独立工作树…")), &QAction::triggered, this, &ProjectDesk::addWorktree);
    m_git->setMenu(gitMenu);
    actions->addWidget(m_git);
    // Too narrow for both menus side by side: one menu holds them.
    m_folded = new QToolButton(tools);
    m_folded->setObjectName(QStringLiteral("ProjectActionsMenu"));
    m_folded->setText(QStringLiteral("项目操作"));
    m_folded->setPopupMode(QToolButton::InstantPopup);
    auto* folded = new QMenu(m_folded);
    // The terminal part must stay first and the Git part second, because refreshCommands finds the
    // Git part by its index 1.
    QMenu* terminalPart = folded->addMenu(QStringLiteral("终端"));
    // Toggling is the button's main part and not an entry of its menu, so the folded menu needs an
    // action of its own for it.
    connect(terminalPart->addAction(QStringLiteral("打开或隐藏终端")), &QAction::triggered, this, &ProjectDesk::toggleTerminal);
    // These are the same QAction objects as in the unfolded menus, so their handlers and enabled
    // state are shared and need no second wiring.
    terminalPart->addActions(terminalMenu->actions());
    QMenu* gitPart = folded->addMenu(QStringLiteral("Git"));
    gitPart->addActions(gitMenu->actions());
    m_folded->setMenu(folded);
    m_folded->hide();
    actions->addWidget(m_folded);
    actions->addStretch(1);
    layout->addWidget(actionsRow);

    m_work = new QStackedWidget(tools);
    m_commands = new QWidget(m_work);
    m_commands->setObjectName(QStringLiteral("ProjectCommands"));
    auto* commands = new QVBoxLayout(m_commands);
    commands->setContentsMargins(0, 0, 0, 0);
    commands->setSpacing(16);

    auto* head = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("项目命令"), m_commands);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    head->addWidget(title);
    head->addStretch(1);
    m_saved = new QToolButton(m_commands);
    m_saved->setObjectName(QStringLiteral("SavedCommands"));
    m_saved->setText(QStringLiteral("已保存的命令"));
    m_saved->setPopupMode(QToolButton::InstantPopup);
    // Starts empty; refreshCommands fills it again on each call.
    m_saved->setMenu(new QMenu(m_saved));
    head->addWidget(m_saved);
    m_save = new QPushButton(QStringLiteral("保存命令…"), m_commands);
    connect(m_save, &QPushButton::clicked, this, &ProjectDesk::openSaveDialog);
    head->addWidget(m_save);
    commands->addLayout(head);

    auto* runRow = new QHBoxLayout();
    m_command = new QLineEdit(m_commands);
    m_command->setObjectName(QStringLiteral("ProjectCommandField"));
    m_command->setPlaceholderText(QStringLiteral("在此目录运行命令"));
    connect(m_command, &QLineEdit::returnPressed, this, &ProjectDesk::runInput);
    // Each edit refreshes the buttons, as run and save depend on whether the trimmed text is
    // empty.
    connect(m_command, &QLineEdit::textChanged, this, &ProjectDesk::refreshCommands);
    runRow->addWidget(m_command, 1);
    m_run = new QPushButton(m_commands);
    // One button both starts and stops. The job is asked at the moment of the click, so the action
    // fits its state even if the label has not caught up.
    connect(m_run, &QPushButton::clicked, this, [this] {
        if (m_job->isRunning())
            m_job->stop();
        else
            runInput();
    });
    runRow->addWidget(m_run);
    commands->addLayout(runRow);

    m_output = new QPlainTextEdit(m_commands);
    m_output->setObjectName(QStringLiteral("ProjectOutput"));
    m_output->setReadOnly(true);
    // Long lines scroll sideways, which keeps column-aligned output readable in the fixed-width
    // font.
    m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_output->setFont(mono);
    QPalette panel = m_output->palette();
    panel.setColor(QPalette::Base, m_ink.panel);
    m_output->setPalette(panel);
    commands->addWidget(m_output, 1);
    m_work->addWidget(m_commands);

    // An empty page whose layout receives the terminal pane when refreshTools creates one.
    m_paneHolder = new QWidget(m_work);
    auto* holder = new QVBoxLayout(m_paneHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_work->addWidget(m_paneHolder);
    layout->addWidget(m_work, 1);
    return tools;
}

QString ProjectDesk::output() const
{
    return m_output->toPlainText();
}

// Call this after a change of m_showingTerminal or of the folder. It is safe to repeat: an
// existing pane is given the current session instead of being built anew.
void ProjectDesk::refreshTools()
{
    const std::optional<QString> path = folderPath();
    // Without a usable local path, the text of the stored folder is shown, or nothing when no
    // folder is set.
    m_path->setText(path.value_or(m_folder ? m_folder->text() : QString()));
    m_path->setToolTip(plaintext::toolTip(m_path->text()));
    std::shared_ptr<ProjectTerminalSession> session;
    if (path)
        session = m_terminals.session(*path, std::nullopt);
    m_terminal->setText(m_showingTerminal ? QStringLiteral("隐藏终端") : QStringLiteral("打开终端"));
    // Both the flag and a live session are needed. If the flag is set but the folder has no
    // session, the command page is shown.
    if (m_showingTerminal && session) {
        if (m_pane) {
            m_pane->setSession(session);
        } else {
            const QString folder = *path;
            // The first callback opens the terminal again through showTerminal. The second closes
            // the session, clears the flag and refreshes, which removes the very pane that made
            // the call.
            m_pane = new ProjectTerminalPane(session, [this] { showTerminal(); }, [this, folder] {
                m_terminals.close(folder, std::nullopt);
                m_showingTerminal = false;
                refreshTools();
            }, m_paneHolder);
            m_paneHolder->layout()->addWidget(m_pane);
        }
        m_work->setCurrentWidget(m_paneHolder);
    } else {
        if (m_pane) {
            // The pane's own close callback can lead here, so deleting it at once would destroy an
            // object whose code is still running. It is hidden first because deleteLater takes
            // effect only when control is back in the event loop, and the pointer is cleared so
            // that the next terminal gets a new pane.
            m_pane->hide();
            m_pane->deleteLater();
            m_pane = nullptr;
        }
        m_work->setCurrentWidget(m_commands);
    }
    refreshCommands();
}

// Runs on each edit of the command as well as at the end of refreshTools, so it must not change
// the command field itself: that would emit textChanged and enter it again.
void ProjectDesk::refreshCommands()
{
    const bool running = m_job->isRunning();
    const bool empty = text::trimmed(m_command->text()).isEmpty();
    m_run->setText(running ? QStringLiteral("停止") : QStringLiteral("运行"));
    // While a job runs the button means stop, so it must stay enabled even when the field is
    // empty.
    m_run->setEnabled(running || !empty);
    m_save->setEnabled(!empty);
    m_git->setEnabled(!running);
    // Index 1 is the Git submenu. It is disabled along with m_git, so the folded form gives no way
    // to start Git during a job.
    if (QMenu* folded = m_folded->menu(); folded && folded->actions().size() > 1)
        folded->actions().at(1)->setEnabled(!running);
    // Repeated here because a new label on the terminal button changes the width that both menus
    // need.
    foldActions();
    // Setting the text resets the scroll position and selection, so it is left alone when nothing
    // has changed, for instance while the user types.
    if (m_output->toPlainText() != m_job->result())
        m_output->setPlainText(m_job->result());

    QMenu* menu = m_saved->menu();
    menu->clear();
    const QList<SavedProjectCommand> saved =
        m_folder ? projectdesk::savedCommands(m_workspace.history(), *m_folder) : QList<SavedProjectCommand>{};
    for (const SavedProjectCommand& command : saved) {
        QMenu* entry = menu->addMenu(command.title);
        // The line and id are copied into the handlers, because the list they come from is gone by
        // the time an entry is triggered.
        const QString line = command.command;
        const QUuid id = command.id;
        connect(entry->addAction(QStringLiteral("使用命令")), &QAction::triggered, this,
                [this, line] { m_command->setText(line); });
        // The inner lambda is a coroutine and captures nothing: its parameters live in the
        // coroutine frame, whereas captures would vanish with the temporary lambda at the first
        // suspension. The workspace is passed by reference and has to outlive the task.
        connect(entry->addAction(QStringLiteral("移除")), &QAction::triggered, this,
                [this, id] { async::launch([](Workspace& workspace, QUuid id) -> QCoro::Task<> {
                                 co_await projectdesk::removeCommand(workspace, id);
                             }(m_workspace, id)); });
    }
    m_saved->setVisible(!saved.isEmpty());
}

// Compares the page width with what both buttons want side by side, plus 8 pixels between them.
// With hints of 90 and 50 the limit is 148: a page 147 wide folds, one 148 wide does not. Size
// hints are used because the buttons may be hidden at this point. A width of 0, before any layout,
// counts as not folded.
void ProjectDesk::foldActions()
{
    const int wide = m_terminal->sizeHint().width() + m_git->sizeHint().width() + 8;
    const bool fold = m_tools->width() > 0 && m_tools->width() < wide;
    m_terminal->setVisible(!fold);
    m_git->setVisible(!fold);
    m_folded->setVisible(fold);
}

void ProjectDesk::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_folded)
        foldActions();
}

// Serves both Return in the field and the run button. Return is not blocked by a disabled button,
// so the empty text and the running job are tested here as well.
void ProjectDesk::runInput()
{
    const std::optional<QString> path = folderPath();
    const QString command = text::trimmed(m_command->text());
    if (!path || command.isEmpty() || m_job->isRunning())
        return;
    // Leaves the terminal before the job starts, so that its output page is in view.
    m_showingTerminal = false;
    refreshTools();
    // Folder and command are captured by value; a later change of folder or field does not affect
    // the job.
    m_job->start([folder = *path, command](CancellationToken token) {
        return projectdesk::runTyped(folder, command, token);
    });
}

void ProjectDesk::runGit(int entry)
{
    const std::optional<QString> path = folderPath();
    if (!path || m_job->isRunning())
        return;
    m_showingTerminal = false;
    refreshTools();
    const ProjectAction action = entry == 0 ? ProjectAction::status : ProjectAction::diff;
    m_job->start([folder = *path, action](CancellationToken token) { return projectdesk::runAction(action, folder, token); });
}

void ProjectDesk::addWorktree()
{
    const std::optional<QString> path = folderPath();
    if (!path || !m_actions.chooseWorktree)
        return;
    QPointer<ProjectDesk> self(this);
    // Choosing a location takes time, and the desk may be destroyed meanwhile. The guarded pointer
    // is therefore tested after the wait before anything else is touched, and the job is checked
    // again since another one may have started.
    async::launch([](QPointer<ProjectDesk> self, QString folder) -> QCoro::Task<> {
        // The folder /srv/app suggests the name "app-worktree".
        const QString name = QFileInfo(folder).fileName() + QStringLiteral("-worktree");
        const std::optional<QString> location = co_await self->m_actions.chooseWorktree(name);
        if (!self || !location || location->isEmpty() || self->m_job->isRunning())
            co_return;
        self->m_showingTerminal = false;
        self->refreshTools();
        // The job's function takes the workspace and not the desk, so running it does not depend
        // on this widget still existing.
        Workspace* workspace = &self->m_workspace;
        self->m_job->start([workspace, folder, place = *location](CancellationToken token) {
            return projectdesk::addWorktree(*workspace, folder, place, token);
        });
    }(self, *path));
}

// The flag is set only after open has returned. When open throws a WorkspaceError, its message
// becomes the notice and the flag keeps its earlier value, so a failed first attempt leaves the
// command page showing.
void ProjectDesk::showTerminal()
{
    const std::optional<QString> path = folderPath();
    if (!path)
        return;
    try {
        m_terminals.open(*path, std::nullopt, std::nullopt, {QStringLiteral("-l")});
        m_showingTerminal = true;
    } catch (const WorkspaceError& error) {
        m_workspace.setNotice(error.message());
    }
    refreshTools();
}

// Hiding only removes the pane from the page and does not close the session; showing it goes
// through showTerminal again.
void ProjectDesk::toggleTerminal()
{
    if (m_showingTerminal) {
        m_showingTerminal = false;
        refreshTools();
    } else {
        showTerminal();
    }
}

// While a dialog exists, another call does nothing.
void ProjectDesk::openSaveDialog()
{
    if (m_saveDialog)
        return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("SaveProjectCommand"));
    dialog->setWindowTitle(QStringLiteral("保存项目命令"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(QStringLiteral("保存项目命令"), dialog);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* message = new QLabel(QStringLiteral("保存后，助手可以按任务需要在此目录调用这条命令。"), dialog);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("CommandTitle"));
    name->setPlaceholderText(QStringLiteral("命令名称"));
    layout->addWidget(name);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    save->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    // The command is read from the field on acceptance, so the dialog asks only for a title. The
    // name field can still be read here, as delete-on-close defers the deletion. Without a folder
    // nothing is saved.
    connect(dialog, &QDialog::accepted, this, [this, name] {
        if (!m_folder)
            return;
        async::launch([](Workspace& workspace, StoredUrl folder, QString title, QString command) -> QCoro::Task<> {
            co_await projectdesk::saveCommand(workspace, folder, title, command);
        }(m_workspace, *m_folder, name->text(), m_command->text()));
    });
    // Remembered before open so that a repeated call finds it. open returns immediately, and the
    // result arrives through the accepted signal.
    m_saveDialog = dialog;
    dialog->open();
}
