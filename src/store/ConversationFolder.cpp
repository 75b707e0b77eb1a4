/*
 * Edits the history in memory first and saves it second, so each coroutine makes its change before
 * its first suspension and resumes with the result of the save. attach() takes its change back
 * when the save fails; useProject() leaves its change in memory and only reports the failure.
 */
#include "store/ConversationFolder.h"

#include "projects/LocalProject.h"
#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"

namespace conversationfolder {

QCoro::Task<bool> attach(Workspace& workspace, StoredUrl folder)
{
    const std::optional<StoredUrl> directoryBefore = workspace.history().directory;
    // Captured once, so that the undo reaches the same conversation even if the selection moves
    // while the save runs.
    const std::optional<QUuid> shown = workspace.selected();
    std::optional<StoredUrl> folderBefore;
    workspace.modifyHistory([&](History& history) {
        if (shown) {
            if (Conversation* conversation = history.conversation(*shown)) {
                folderBefore = conversation->projectFolder;
                conversation->projectFolder = folder;
            }
        }
        history.directory = folder;
    });
    const bool saved = co_await workspace.persist();
    // Only what this call changed goes back: other turns may have written
    // to the history while the save ran.
    if (!saved) {
        workspace.modifyHistory([&](History& history) {
            if (shown) {
                // Looked up again by id: a pointer from the first edit may no longer be valid
                // after the suspension, and a conversation removed meanwhile is skipped.
                if (Conversation* conversation = history.conversation(*shown))
                    conversation->projectFolder = folderBefore;
            }
            history.directory = directoryBefore;
        });
    }
    co_return saved;
}

QCoro::Task<bool> useProject(Workspace& workspace, StoredUrl folder)
{
    workspace.modifyHistory([&](History& history) { history.directory = folder; });
    bool keepsProject = false;
    if (const std::optional<LocalProject> active = workspaceprojects::activeProject(workspace)) {
        // Both sides go through standardized(), so the match does not depend on the stored
        // spelling. One match is enough; a project without working folders never matches and is
        // deactivated.
        for (const StoredUrl& working : active->workingFolders())
            keepsProject = keepsProject || projectpaths::standardized(working) == projectpaths::standardized(folder);
    }
    if (!keepsProject)
        workspace.setActiveProjectID(std::nullopt);
    co_return co_await workspace.persist();
}

}  // namespace conversationfolder
