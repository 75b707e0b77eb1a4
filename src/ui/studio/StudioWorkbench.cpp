/*
 * Keeps one verification pane in step with the selected conversation; each refresh derives
 * everything again from the workspace and the test results. It goes from the conversation to its
 * folder, its project's roots and its latest known run, turns these into a test scope, then joins
 * the run's command operations with the results stored under that scope. The pane gets the scope
 * first and the resulting history after it.
 */
#include "ui/studio/StudioWorkbench.h"

#include "store/Workspace.h"
#include "studio/StudioTestRuns.h"
#include "studio/StudioVerification.h"
#include "ui/studio/StudioVerificationPane.h"

#include <QVBoxLayout>

StudioWorkbench::StudioWorkbench(Workspace& workspace, StudioTestRuns& tests, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_tests(tests), m_pane(new StudioVerificationPane(tests, ink, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pane);
    connect(&workspace, &Workspace::historyChanged, this, &StudioWorkbench::refresh);
    connect(&tests, &StudioTestRuns::resultsChanged, this, &StudioWorkbench::refresh);
    refresh();
}

void StudioWorkbench::refresh()
{
    const History& history = m_workspace.history();
    const std::optional<QUuid> selected = m_workspace.selected();
    const Conversation* conversation = selected ? history.conversation(*selected) : nullptr;
    std::optional<QString> folder;
    QStringList roots;
    const Run* run = nullptr;
    if (conversation) {
        if (conversation->projectFolder && conversation->projectFolder->isLocalFile())
            folder = conversation->projectFolder->localPath();
        if (conversation->projectID) {
            for (const LocalProject& project : history.projects.value_or(QList<LocalProject>())) {
                if (project.id != *conversation->projectID)
                    continue;
                for (const StoredUrl& each : project.workingFolders())
                    if (each.isLocalFile())
                        roots.append(each.localPath());
                break;
            }
        }
        // The walk starts at the newest message and stops at the first run the history still
        // holds. A run id that resolves to nothing is passed over, so an older run may be the one
        // used.
        for (auto it = conversation->messages.crbegin(); it != conversation->messages.crend() && !run; ++it)
            if (it->runID)
                run = history.run(*it->runID);
    }
    const std::optional<StudioTestScope> scope = StudioVerificationPane::scopeFor(
        folder, roots, selected, run ? std::optional<QUuid>(run->conversation) : std::nullopt,
        run ? std::optional<QUuid>(run->id) : std::nullopt, false);
    QList<ChatOperation> records;
    if (run) {
        for (const ChatOperation& op : run->operations.value_or(QList<ChatOperation>()))
            if (StudioVerification::isCommand(op))
                records.append(op);
    }
    // Without a scope there is no key to look up, and the pane gets the run's own commands alone.
    if (scope)
        records += m_tests.results().value(*scope);
    m_pane->setScope(scope, false);
    m_pane->setHistory(StudioVerification::history(records));
}
