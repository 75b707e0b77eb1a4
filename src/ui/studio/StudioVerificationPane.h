#pragma once

#include "studio/StudioTestRuns.h"
#include "studio/StudioVerification.h"
#include "ui/kit/SkinPalette.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ProjectTerminalPane;

// The verification mode of the studio workbench: the run's verification
// records one at a time (status card, command, output) with a history menu,
// the run and stop control of the project's tests, and a terminal session in
// the project folder in place of the report. Keeps only view state.
class StudioVerificationPane : public QWidget {
    Q_OBJECT
public:
    StudioVerificationPane(StudioTestRuns& tests, SkinPalette ink, QWidget* parent = nullptr);

    // Newest first, as StudioVerification::history gives them.
    void setHistory(QList<StudioVerification> history);
    void setScope(std::optional<StudioTestScope> scope, bool staged);

    // The scope of the workbench: its project folder, else its first root;
    // the selected conversation, else the run's; none while a draft is staged.
    static std::optional<StudioTestScope> scopeFor(const std::optional<QString>& projectFolder,
                                                   const QStringList& roots,
                                                   const std::optional<QUuid>& selectedConversation,
                                                   const std::optional<QUuid>& runConversation,
                                                   const std::optional<QUuid>& run, bool staging);

    // The record shown: the selected one while it is listed, else the newest.
    std::optional<StudioVerification> active() const;
    bool showingTerminal() const { return m_showingTerminal; }
    std::optional<QString> error() const { return m_error; }

    QPushButton* runButton() const { return m_run; }
    QPushButton* terminalButton() const { return m_terminal; }
    QLabel* headerText() const { return m_headerText; }
    QToolButton* historyMenu() const { return m_historyMenu; }
    QLabel* outputText() const { return m_output; }
    QMessageBox* alert() const { return m_alert; }
    // Chooses a record as the history menu does.
    void select(const QUuid& id);
    void openTerminal();

private:
    void rebuild();
    QWidget* report(const StudioVerification& record);
    QWidget* emptyState();
    void showError(const QString& message);

    StudioTestRuns& m_tests;
    SkinPalette m_ink;
    QList<StudioVerification> m_history;
    std::optional<StudioTestScope> m_scope;
    bool m_staged = false;
    std::optional<QUuid> m_selected;
    bool m_showingTerminal = false;
    std::optional<QString> m_error;

    QWidget* m_header = nullptr;
    QLabel* m_headerText = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_terminal = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_content = nullptr;
    QToolButton* m_historyMenu = nullptr;
    QLabel* m_output = nullptr;
    ProjectTerminalPane* m_terminalPane = nullptr;
    QPointer<QMessageBox> m_alert;
};
