#include "store/ConversationFolder.h"

#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"

#include <QDir>

namespace conversationfolder {

namespace {

QString standardized(const StoredUrl& url)
{
    return QDir::cleanPath(url.localPath());
}

}  // namespace

QCoro::Task<bool> attach(Workspace& workspace, StoredUrl folder)
{
    const History before = workspace.history();
    const std::optional<QUuid> shown = workspace.selected();
    workspace.modifyHistory([&](History& history) {
        if (shown) {
            if (Conversation* conversation = history.conversation(*shown))
                conversation->projectFolder = folder;
        }
        history.directory = folder;
    });
    const bool saved = co_await workspace.persist();
    if (!saved)
        workspace.modifyHistory([&](History& history) { history = before; });
    co_return saved;
}

QCoro::Task<bool> useProject(Workspace& workspace, StoredUrl folder)
{
    workspace.modifyHistory([&](History& history) { history.directory = folder; });
    bool keepsProject = false;
    if (const std::optional<LocalProject> active = workspaceprojects::activeProject(workspace)) {
        for (const StoredUrl& working : active->workingFolders())
            keepsProject = keepsProject || standardized(working) == standardized(folder);
    }
    if (!keepsProject)
        workspace.setActiveProjectID(std::nullopt);
    co_return co_await workspace.persist();
}

}  // namespace conversationfolder
