/*
 * Declares the widget that drives work on a project's folder: typed commands, Git status and diff,
 * new worktrees, saved commands and an embedded terminal. The public operations change a flag or
 * start work on the single ProjectJob, and the refresh methods then bring the controls into line
 * with that state. Job output and the terminal share one stacked area, so m_showingTerminal
 * decides which of them is in view. Operations that need a folder first ask folderPath() and do
 * nothing when it has none.
 */
#pragma once

#include "base/StoredUrl.h"
#include "projects/LocalProject.h"
#include "ui/kit/SkinPalette.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ProjectJob;
#include "ui/projects/ProjectTerminalPane.h"

class ModuleRegistry;
class ProjectTerminals;

class ElidedLabel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class Workspace;

// The projects area: the active project's chats, or the tools of the
// working folder (folder path, terminal and Git menus, the embedded terminal
// or the command pane with saved commands and the job's output), or the
// project list, or an empty state.
class ProjectDesk : public QWidget {
    Q_OBJECT
public:
    // Hooks for what the desk leaves to its owner. chooseWorktree and review may be left empty:
    // addWorktree then returns at once, and the review entry stays disabled.
    struct Actions {
        std::function<void()> create;
        std::function<void(const LocalProject&)> edit;
        std::function<void(const LocalProject&)> startChat;
        // Asks where a new worktree goes (name preset); nothing when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QString name)> chooseWorktree;
        // Opens the git review sheet over a folder; none: "审查与暂存…" stays disabled.
        std::function<void(const QString& folder)> review;
    };

    ProjectDesk(Workspace& workspace, ProjectTerminals& terminals, SkinPalette ink, Actions actions,
                QWidget* parent = nullptr);
    ~ProjectDesk() override;

    static void registerModule(ModuleRegistry& modules);

    bool showingTerminal() const { return m_showingTerminal; }
    bool showingTools() const { return m_showingTools; }
    ProjectJob& job() const { return *m_job; }
    QLineEdit* commandField() const { return m_command; }
    // Needs buildTools to have run, because m_output is dereferenced without a test.
    QString output() const;
    QPushButton* runButton() const { return m_run; }
    QPushButton* saveButton() const { return m_save; }
    QToolButton* savedMenu() const { return m_saved; }
    QToolButton* gitMenu() const { return m_git; }
    QToolButton* terminalMenu() const { return m_terminal; }
    QToolButton* foldedMenu() const { return m_folded; }
    ProjectTerminalPane* terminalPane() const { return m_pane; }
    QDialog* saveDialog() const { return m_saveDialog; }

    // The operations of the controls.
    void runInput();
    void showTerminal();
    void toggleTerminal();
    // Every value other than 0 is taken as diff.
    void runGit(int entry);  // 0 status, 1 diff
    void addWorktree();
    void openSaveDialog();
    void setShowingTools(bool tools);

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void onHistory();
    void refreshTools();
    void refreshCommands();
    void foldActions();
    QWidget* chatsPage(const LocalProject& project);
    QWidget* projectsPage();
    QWidget* emptyPage(const QString& title, const QString& symbol);
    QWidget* buildTools();
    std::optional<QString> folderPath() const;
    bool hasSession() const;

    // Held by reference, so both must outlive the desk.
    Workspace& m_workspace;
    ProjectTerminals& m_terminals;
    SkinPalette m_ink;
    Actions m_actions;
    // Runs one task at a time for the page; refreshCommands reads it without a null test, so it
    // must exist before the first refresh.
    ProjectJob* m_job;

    // The wish to see the terminal. refreshTools shows the pane only when the folder also has a
    // session.
    bool m_showingTerminal = false;
    bool m_showingTools = false;
    std::optional<StoredUrl> m_folder;
    bool m_seenFolder = false;
    std::optional<QUuid> m_project;

    ElidedLabel* m_title = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_newChat = nullptr;
    QWidget* m_switch = nullptr;
    QPushButton* m_chatsSegment = nullptr;
    QPushButton* m_toolsSegment = nullptr;
    QStackedWidget* m_main = nullptr;
    QWidget* m_tools = nullptr;
    QPointer<QWidget> m_variable;
    QLabel* m_path = nullptr;
    QToolButton* m_terminal = nullptr;
    QToolButton* m_git = nullptr;
    // Null until buildTools runs, which resizeEvent checks because a resize can arrive earlier.
    QToolButton* m_folded = nullptr;
    QStackedWidget* m_work = nullptr;
    QWidget* m_commands = nullptr;
    QWidget* m_paneHolder = nullptr;
    // Null while the command page is shown; refreshTools clears it by hand, as deleteLater leaves
    // the object alive for a while.
    QPointer<ProjectTerminalPane> m_pane;
    QToolButton* m_saved = nullptr;
    QPushButton* m_save = nullptr;
    QLineEdit* m_command = nullptr;
    QPushButton* m_run = nullptr;
    QPlainTextEdit* m_output = nullptr;
    // Becomes null when the closed dialog deletes itself, which lets openSaveDialog open a new
    // one.
    QPointer<QDialog> m_saveDialog;
};
