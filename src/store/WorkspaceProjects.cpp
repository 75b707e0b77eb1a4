/*
 * Creates, edits and opens projects and starts chats in them, as free functions over the
 * Workspace's history. Creating and updating follow one path: validate the name, make sure there
 * is a working folder, change the history in memory, then await the save. If the save fails, the
 * earlier history is put back and a newly reserved folder is rolled back. Lookups return copies,
 * so callers hold no pointers into the history.
 */
#include "store/WorkspaceProjects.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "projects/ManagedProjectFolders.h"
#include "store/Workspace.h"

#include <QPointer>
#include <QSet>

namespace workspaceprojects {

namespace {

// The project list is optional, and a history without one is treated like an unknown id.
std::optional<qsizetype> indexOf(const History& history, const QUuid& id)
{
    if (!history.projects)
        return std::nullopt;
    for (qsizetype i = 0; i < history.projects->size(); ++i)
        if (history.projects->at(i).id == id)
            return i;
    return std::nullopt;
}

// Gives a project without folders a managed folder that exists; the reservation when one was made.
std::optional<ManagedProjectFolders::Reservation> prepareWorkingFolder(const Workspace& workspace, LocalProject& project)
{
    if (!project.folders.isEmpty())
        return std::nullopt;
    const ManagedProjectFolders managed(workspace.folders().managedProjectsRoot);
    // A recorded managed folder is reused while it is still present; otherwise a new one is
    // reserved and replaces it in the record. The caller must keep the reservation to undo it
    // after a failed save.
    if (project.managedFolder && managed.isPresent(*project.managedFolder))
        return std::nullopt;
    ManagedProjectFolders::Reservation reservation = managed.reserve(project.name);
    project.managedFolder = reservation.url();
    return reservation;
}

// Standardized strings let updateProject() subtract folder sets without being misled by different
// spellings of one path.
QSet<QString> standardizedPaths(const QList<StoredUrl>& folders)
{
    QSet<QString> paths;
    for (const StoredUrl& folder : folders)
        paths.insert(projectpaths::standardized(folder));
    return paths;
}

}  // namespace

std::optional<LocalProject> stored(const Workspace& workspace, const QUuid& id)
{
    const History& history = workspace.history();
    if (const auto index = indexOf(history, id))
        return history.projects->at(*index);
    return std::nullopt;
}

std::optional<LocalProject> activeProject(const Workspace& workspace)
{
    const std::optional<QUuid> id = workspace.activeProjectID();
    return id ? stored(workspace, *id) : std::nullopt;
}

std::optional<LocalProject> project(const Workspace& workspace, const Conversation& conversation)
{
    return conversation.projectID ? stored(workspace, *conversation.projectID) : std::nullopt;
}

QList<StoredUrl> turnFolders(const Workspace& workspace, const Conversation& conversation)
{
    // The chat's own folder goes in ahead of the project's working folders, and repeats are
    // removed at the end.
    QList<StoredUrl> folders;
    if (conversation.projectFolder)
        folders.append(*conversation.projectFolder);
    if (const std::optional<LocalProject> found = project(workspace, conversation))
        folders.append(found->workingFolders());
    return LocalProject::uniqueFolders(folders);
}

QCoro::Task<std::optional<LocalProject>> createProject(Workspace& workspace, QString name, QList<StoredUrl> folders,
                                                       std::optional<QString> symbol)
{
    // A name of nothing but whitespace ends here, before any folder is reserved.
    const QString trimmed = text::trimmed(name);
    if (trimmed.isEmpty())
        co_return std::nullopt;
    LocalProject record;
    record.id = QUuid::createUuid();
    record.name = trimmed;
    record.folders = LocalProject::uniqueFolders(folders);
    record.symbol = symbol;
    std::optional<ManagedProjectFolders::Reservation> reservation;
    try {
        // Runs before the history is touched, so a folder error only has to set a notice and there
        // is nothing to undo.
        reservation = prepareWorkingFolder(workspace, record);
    } catch (const WorkspaceError& error) {
        workspace.setNotice(error.message());
        co_return std::nullopt;
    }
    // A full copy taken before the change, needed if the save fails.
    const History before = workspace.history();
    workspace.modifyHistory([&](History& history) {
        if (!history.projects)
            history.projects = QList<LocalProject>{};
        history.projects->append(record);
        history.directory = record.primaryFolder();
    });
    // The Workspace may be destroyed while the save is awaited; once the guard is null, the
    // reference must not be used, not even for the rollback.
    QPointer<Workspace> guard(&workspace);
    const bool saved = co_await workspace.persist();
    if (!guard)
        co_return std::nullopt;
    if (!saved) {
        workspace.modifyHistory([&](History& history) { history = before; });
        if (reservation)
            reservation->rollbackIfEmpty();
        co_return std::nullopt;
    }
    // Set only after a successful save, so a failed creation leaves the previous project active.
    workspace.setActiveProjectID(record.id);
    co_return record;
}

QCoro::Task<std::optional<LocalProject>> updateProject(Workspace& workspace, QUuid id, QString name,
                                                       QList<StoredUrl> folders, std::optional<QString> symbol)
{
    const QString trimmed = text::trimmed(name);
    if (trimmed.isEmpty())
        co_return std::nullopt;
    // The index stays valid down to the assignment below because nothing suspends in between.
    const std::optional<qsizetype> index = indexOf(workspace.history(), id);
    if (!index)
        co_return std::nullopt;
    const History before = workspace.history();
    const LocalProject old = before.projects->at(*index);
    const std::optional<StoredUrl> oldPrimary = old.primaryFolder();
    const QString oldPrimaryPath = oldPrimary ? projectpaths::standardized(*oldPrimary) : QString();

    LocalProject record;
    record.id = id;
    record.name = trimmed;
    record.folders = LocalProject::uniqueFolders(folders);
    // No symbol means keep the old one, so this call cannot clear it.
    record.symbol = symbol ? symbol : old.symbol;
    // Carried over even when the project now has folders of its own; if those are removed later,
    // the same managed folder is used again while it is present.
    record.managedFolder = old.managedFolder;
    std::optional<ManagedProjectFolders::Reservation> reservation;
    try {
        reservation = prepareWorkingFolder(workspace, record);
    } catch (const WorkspaceError& error) {
        workspace.setNotice(error.message());
        co_return std::nullopt;
    }

    // Going from /a and /b to /b and /c leaves only /a in this set, so chats on /b are not moved
    // on its account.
    const QSet<QString> removed = standardizedPaths(old.folders) - standardizedPaths(record.folders);
    const std::optional<StoredUrl> primary = record.primaryFolder();
    const bool active = workspace.activeProjectID() == id;
    const std::optional<QUuid> selected = workspace.selected();
    const bool chat = workspace.area() == Area::chat;
    workspace.modifyHistory([&](History& history) {
        (*history.projects)[*index] = record;
        for (Conversation& conversation : history.conversations) {
            if (conversation.projectID != id)
                continue;
            const QString path =
                conversation.projectFolder ? projectpaths::standardized(*conversation.projectFolder) : QString();
            // Three kinds of chat move to the new primary folder: those without a folder, those on
            // the old primary and those on a removed folder. If the primary changes from /a to /b
            // while /a stays in the list, a chat on /a still moves to /b.
            if (!conversation.projectFolder || (!oldPrimaryPath.isEmpty() && path == oldPrimaryPath) ||
                removed.contains(path))
                conversation.projectFolder = primary;
        }
        // Editing a project that is not active leaves the current directory alone.
        if (!active)
            return;
        // Looked up after the loop, so the directory follows the folder the shown chat has just
        // been given.
        const Conversation* shown = selected ? history.conversation(*selected) : nullptr;
        if (chat && shown && shown->projectID == id)
            history.directory = shown->projectFolder;
        else
            history.directory = primary;
    });
    QPointer<Workspace> guard(&workspace);
    const bool saved = co_await workspace.persist();
    if (!guard)
        co_return std::nullopt;
    if (!saved) {
        workspace.modifyHistory([&](History& history) { history = before; });
        // Present only if this call reserved a folder; a managed folder that existed before the
        // update is not touched.
        if (reservation)
            reservation->rollbackIfEmpty();
        co_return std::nullopt;
    }
    co_return record;
}

void openProject(Workspace& workspace, const LocalProject& project)
{
    // Works from the stored record, not the caller's copy, which may be outdated or belong to a
    // deleted project.
    const std::optional<LocalProject> record = stored(workspace, project.id);
    if (!record)
        return;
    workspace.setActiveProjectID(record->id);
    workspace.modifyHistory([&](History& history) { history.directory = record->primaryFolder(); });
}

std::optional<QUuid> newChat(Workspace& workspace, const LocalProject& project,
                             const std::function<void(const QUuid&)>& select)
{
    const std::optional<LocalProject> record = stored(workspace, project.id);
    if (!record)
        return std::nullopt;
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = QStringLiteral("新对话");
    conversation.projectFolder = record->primaryFolder();
    conversation.projectID = record->id;
    // Goes to the front of the list and is in the history before select runs, so the callback can
    // already find it by id.
    workspace.modifyHistory([&](History& history) { history.conversations.prepend(conversation); });
    // The callback is optional; without one the chat is created but the selection stays as it was.
    if (select)
        select(conversation.id);
    return conversation.id;
}

}  // namespace workspaceprojects
