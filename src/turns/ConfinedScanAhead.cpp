/*
 * Workspace signals start one single-shot timer, and its timeout runs look, which compares the
 * selected conversation's folders with those last warmed and launches a scan for a new set. The
 * constructor also calls look directly, so the folders selected at that moment need no signal.
 * Both look and the history handler read m_last to avoid repeating a scan.
 */
#include "turns/ConfinedScanAhead.h"

#include "agent/SystemPrompt.h"
#include "base/Async.h"
#include "confined/ConfinedCommand.h"
#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"

namespace {

// Past a quick run through the conversations, so only the one the user stays on is scanned.
constexpr int kSettleMs = 150;

}  // namespace

ConfinedScanAhead::ConfinedScanAhead(Workspace& workspace, QObject* parent) : QObject(parent), m_workspace(workspace)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSettleMs);
    connect(&m_timer, &QTimer::timeout, this, &ConfinedScanAhead::look);
    // Starting a running timer again gives it the full interval: changes at 0, 100 and 200 ms lead
    // to one look at 350 ms.
    const auto soon = [this] { m_timer.start(); };
    connect(&workspace, &Workspace::selectedChanged, this, soon);
    connect(&workspace, &Workspace::accessChanged, this, soon);
    // A running timer is left alone here, so a stream of history changes cannot keep putting the
    // scan off.
    connect(&workspace, &Workspace::historyChanged, this, [this] {
        if (!m_timer.isActive() && m_workspace.access() == Access::scoped && selectedFolders(m_workspace) != m_last)
            m_timer.start();
    });
    look();
}

QStringList ConfinedScanAhead::selectedFolders(const Workspace& workspace)
{
    const std::optional<QUuid> selected = workspace.selected();
    const Conversation* conversation = selected ? workspace.history().conversation(*selected) : nullptr;
    if (!conversation)
        return {};
    std::optional<QString> directory;
    QStringList projectDirectories;
    if (conversation->projectFolder)
        directory = conversation->projectFolder->localPath();
    for (const StoredUrl& folder : workspaceprojects::turnFolders(workspace, *conversation))
        projectDirectories.append(folder.localPath());
    return systemprompt::uniqueFolders(directory, projectDirectories);
}

void ConfinedScanAhead::look()
{
    if (m_workspace.access() != Access::scoped) {
        // Forgetting the folders lets a return to the scoped mode warm the same ones again.
        m_last.clear();
        return;
    }
    QStringList folders = selectedFolders(m_workspace);
    if (folders.isEmpty() || folders == m_last)
        return;
    // Copied first, because the list is moved away on the next line.
    m_last = folders;
    async::launch(confinedcommand::warmFolders(std::move(folders)));
}
