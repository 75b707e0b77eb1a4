/*
 * Carries out what the user does to conversations: selecting, creating, renaming, archiving,
 * forking and deleting them, and toggling their terminal. Each action changes the workspace's
 * history in memory and then starts a save in the background. Unsent text is parked per
 * conversation in m_drafts when another one is shown, and select() and selectNeighbor() keep the
 * selection, active project, history directory and draft in step. Deletion runs in a fixed order:
 * stop the work, collect image references, remove the records, save, then delete the images
 * nothing refers to any more.
 */
#include "store/ConversationActions.h"

#include "store/ComposerContext.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Json.h"
#include "base/Text.h"
#include "projects/ProjectTerminals.h"
#include "base/Errors.h"
#include "store/ChatImageFiles.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "store/WorkspaceTerminals.h"
#include "store/WorkspaceProjects.h"
#include "trace/ChatImageReference.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QSet>

namespace {

// Appended on every fork, so the fork of a fork carries it twice.
const QString branchSuffix = QStringLiteral(" · 分支");

void collectMessageImages(const Message& message, QList<ChatImageReference>& out)
{
    if (message.images())
        out.append(*message.images());
}

// Operations without a snapshot, and snapshots without an image, add nothing.
void collectRunImages(const Run& run, QList<ChatImageReference>& out)
{
    if (!run.operations)
        return;
    for (const ChatOperation& operation : *run.operations)
        if (operation.visualSnapshot() && operation.visualSnapshot()->image)
            out.append(*operation.visualSnapshot()->image);
}

// True for a snapshot without an image as well, so it can hold for a run from which
// collectRunImages() gathers nothing.
bool hasVisualSnapshot(const Run& run)
{
    if (!run.operations)
        return false;
    for (const ChatOperation& operation : *run.operations)
        if (operation.visualSnapshot())
            return true;
    return false;
}

}  // namespace

// The workspace is the QObject parent, so it owns this object and destroys it.
ConversationActions::ConversationActions(Workspace& workspace) : QObject(&workspace), m_workspace(workspace) {}

// Keeps one instance per workspace by looking among its direct children first. Calling the
// constructor elsewhere would give a second object with its own parked drafts and hooks.
ConversationActions& ConversationActions::of(Workspace& workspace)
{
    if (auto* existing = workspace.findChild<ConversationActions*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new ConversationActions(workspace);
}

// Tells a conversation with no parked text from one whose parked text is empty.
std::optional<QString> ConversationActions::parkedDraft(const QUuid& id) const
{
    if (!m_drafts.contains(id))
        return std::nullopt;
    return m_drafts.value(id);
}

std::optional<LocalProject> ConversationActions::findProject(const Workspace& workspace, const QUuid& id)
{
    return workspaceprojects::stored(workspace, id);
}

void ConversationActions::save()
{
    QPointer<Workspace> workspace(&m_workspace);
    // The lambda captures nothing and takes the pointer as a parameter, because parameters are
    // copied into the coroutine's frame while captures would die with the lambda. The caller
    // doesn't learn whether the save succeeded.
    async::launch([](QPointer<Workspace> ws) -> QCoro::Task<> {
        if (ws)
            co_await ws->persist();
    }(workspace));
}

void ConversationActions::select(const QUuid& id)
{
    // Selecting the shown conversation again leaves its draft alone, but the project, directory
    // and area below are still set again.
    if (m_workspace.selected() != id) {
        if (const auto shown = m_workspace.selected())
            m_drafts.insert(*shown, m_workspace.draft());
        m_workspace.setDraft(m_drafts.value(id));
        m_workspace.setSelected(id);
    }
    const Conversation* shown = m_workspace.history().conversation(id);
    // Copied out first, because shown points into the history that modifyHistory() is about to
    // change. An unknown id clears both values.
    const std::optional<QUuid> project = shown ? shown->projectID : std::nullopt;
    const std::optional<StoredUrl> folder = shown ? shown->projectFolder : std::nullopt;
    m_workspace.setActiveProjectID(project);
    m_workspace.modifyHistory([&](History& history) { history.directory = folder; });
    m_workspace.setArea(Area::chat);
    save();
}

void ConversationActions::newChat()
{
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = QStringLiteral("新对话");
    // New conversations go to the front of the list. This one has no project, so selecting it
    // clears the active project.
    m_workspace.modifyHistory([&](History& history) { history.conversations.prepend(conversation); });
    select(conversation.id);
}

void ConversationActions::newChat(const LocalProject& project)
{
    // The selection is passed in as a callback so that it still goes through select() and parks
    // the current draft.
    workspaceprojects::newChat(m_workspace, project, [this](const QUuid& id) { select(id); });
}

void ConversationActions::openReviewDraft(const QString& text, const std::optional<StoredUrl>& directory)
{
    // The project is linked only when the directory is one of the active project's working
    // folders. Both paths are standardized before the comparison, so two spellings of one folder
    // can match.
    std::optional<QUuid> projectID;
    if (directory) {
        if (const std::optional<LocalProject> active = workspaceprojects::activeProject(m_workspace)) {
            const QString wanted = projectpaths::standardized(*directory);
            for (const StoredUrl& folder : active->workingFolders())
                if (projectpaths::standardized(folder) == wanted)
                    projectID = active->id;
        }
    }
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = QStringLiteral("代码审查");
    conversation.projectFolder = directory;
    conversation.projectID = projectID;
    m_workspace.modifyHistory([&](History& history) { history.conversations.prepend(conversation); });
    select(conversation.id);
    // After the selection, which empties the composer.
    m_workspace.setDraft(text);
}

void ConversationActions::openProject(const LocalProject& project)
{
    workspaceprojects::openProject(m_workspace, project);
}

// Shows the nearest unarchived conversation, first from index onward and then backward from index
// - 1. In a list of five with index 2 it tries 2, 3, 4, 1, 0. The current draft is not parked
// here, so a caller that wants to keep it must do so first; nor is anything saved.
void ConversationActions::selectNeighbor(qsizetype index)
{
    const QList<Conversation>& list = m_workspace.history().conversations;
    const Conversation* next = nullptr;
    for (qsizetype i = std::max<qsizetype>(index, 0); i < list.size() && !next; ++i)
        if (!list.at(i).isArchived())
            next = &list.at(i);
    for (qsizetype i = std::min(index, list.size()) - 1; i >= 0 && !next; --i)
        if (!list.at(i).isArchived())
            next = &list.at(i);
    // Copied before modifyHistory(), since next points into the list. With no conversation left,
    // all three are empty and the draft is cleared.
    const std::optional<QUuid> id = next ? std::optional(next->id) : std::nullopt;
    const std::optional<QUuid> project = next ? next->projectID : std::nullopt;
    const std::optional<StoredUrl> folder = next ? next->projectFolder : std::nullopt;
    m_workspace.setSelected(id);
    m_workspace.setActiveProjectID(project);
    m_workspace.modifyHistory([&](History& history) { history.directory = folder; });
    m_workspace.setDraft(id ? m_drafts.value(*id) : QString());
}

void ConversationActions::setArchived(const QUuid& id, bool archived)
{
    const QList<Conversation>& list = m_workspace.history().conversations;
    qsizetype index = -1;
    for (qsizetype i = 0; i < list.size() && index < 0; ++i)
        if (list.at(i).id == id)
            index = i;
    // An unknown id, or a conversation already in the wanted state, causes no change and no save.
    if (index < 0 || list.at(index).isArchived() == archived)
        return;
    // Archiving also unpins. Taking a conversation out of the archive doesn't bring the pin back.
    m_workspace.modifyHistory([&](History& history) {
        Conversation& conversation = history.conversations[index];
        conversation.archived = archived;
        if (archived)
            conversation.pinned = false;
    });
    // Queued turns stop being started automatically once the queue exists.
    if (archived && m_workspace.selected() == id) {
        // Parked before the neighbor's draft replaces it, so the text returns when this
        // conversation is selected again. The index still names the archived conversation, which
        // selectNeighbor() skips.
        m_drafts.insert(id, m_workspace.draft());
        selectNeighbor(index);
    }
    save();
}

void ConversationActions::togglePin(const QUuid& id)
{
    if (!m_workspace.history().conversation(id))
        return;
    m_workspace.modifyHistory([&](History& history) {
        Conversation* conversation = history.conversation(id);
        // A pin state that was never set counts as unpinned, so the first toggle pins.
        conversation->pinned = !conversation->pinned.value_or(false);
    });
    save();
}

void ConversationActions::rename(const QUuid& id, const QString& title)
{
    const QString cleaned = text::trimmed(title);
    // A title that is blank after trimming leaves the old one in place.
    if (cleaned.isEmpty() || !m_workspace.history().conversation(id))
        return;
    m_workspace.modifyHistory(
        [&](History& history) { history.conversation(id)->title = text::graphemePrefix(cleaned, 200); });
    save();
}

// Copies the current branch, the project and the roles into a new conversation. Saved versions,
// pin and archive state are not carried over.
void ConversationActions::fork(const QUuid& id)
{
    const Conversation* source = m_workspace.history().conversation(id);
    if (!source)
        return;
    Conversation copy;
    copy.id = QUuid::createUuid();
    copy.title = source->title + branchSuffix;
    copy.messages = source->messages;
    copy.projectFolder = source->projectFolder;
    copy.projectID = source->projectID;
    copy.assistantProfile = source->assistantProfile;
    copy.groupMembers = source->groupMembers;

    // Only runs that the copied messages refer to can be copied.
    QSet<QUuid> runIDs;
    for (const Message& message : source->messages)
        if (message.runID)
            runIDs.insert(*message.runID);
    const QHash<QUuid, QList<OutputFile>> cards = m_workspace.history().outputCards(id);

    const Timestamp now = Timestamp::fromDateTime(Clock::current().now());
    m_workspace.modifyHistory([&](History& history) {
        // Maps each copied run's old id to its new one, for rewriting the messages and files
        // below.
        QHash<QUuid, QUuid> copied;
        // Taken before the loop, which appends to this same list, so that only the original runs
        // are visited.
        const qsizetype count = history.runs.size();
        for (qsizetype i = 0; i < count; ++i) {
            const Run& run = history.runs.at(i);
            // Runs without a visual snapshot are not duplicated; the copied messages go on
            // pointing at the originals.
            if (!runIDs.contains(run.id) || !hasVisualSnapshot(run))
                continue;
            Run runCopy = run;
            runCopy.id = QUuid::createUuid();
            runCopy.conversation = copy.id;
            // No task carries a copy on: one that had not ended is closed here.
            if (!runCopy.finishedAt) {
                runCopy.finishedAt = now;
                runCopy.status = runstatus::interrupted;
            }
            // Must come before the append: run is a reference into the list, and growing the list
            // may move its elements and leave the reference dangling.
            copied.insert(run.id, runCopy.id);
            history.runs.append(runCopy);
        }
        for (Message& message : copy.messages)
            if (message.runID && copied.contains(*message.runID))
                message.runID = copied.value(*message.runID);

        QList<OutputFile> files;
        for (const QList<OutputFile>& group : cards)
            files.append(group);
        // Newest first: files created at 10, 30 and 20 end up as 30, 20, 10. The groups come from
        // a hash, whose order is not defined, so the sort is what orders files of different
        // groups.
        std::stable_sort(files.begin(), files.end(),
                         [](const OutputFile& a, const OutputFile& b) { return b.created < a.created; });
        // Each file is taken by value, so the source's record stays as it is while the copy gets
        // its own id and conversation. A run id changes only if that run was copied.
        for (OutputFile file : files) {
            file.id = QUuid::createUuid();
            file.conversation = copy.id;
            if (file.runID && copied.contains(*file.runID))
                file.runID = copied.value(*file.runID);
            file.inheritedDelivery = true;
            history.files.append(file);
        }
        history.conversations.prepend(copy);
    });
    // Comes after the copy is in the history, where select() looks up its project and folder; it
    // also saves.
    select(copy.id);
}

// Work tied to the conversation is stopped before its records go. The image references are
// gathered along the way, because they can't be found once the records are gone.
void ConversationActions::deleteConversation(const QUuid& id)
{
    const QList<Conversation>& list = m_workspace.history().conversations;
    qsizetype index = -1;
    for (qsizetype i = 0; i < list.size() && index < 0; ++i)
        if (list.at(i).id == id)
            index = i;
    if (index < 0)
        return;
    // The chat terminals, and any other terminal store the workspace holds.
    workspaceterminals::of(m_workspace);
    for (ProjectTerminals* terminals : m_workspace.findChildren<ProjectTerminals*>())
        terminals->close(id);
    // Context chips, collaboration setting and parked attachments.
    m_workspace.composer().forget(id);
    // Cross reviews end on conversationDeleted.
    if (m_hooks.stopBackgroundCommands)
        m_hooks.stopBackgroundCommands(id);

    QList<ChatImageReference> candidates;
    WorkspaceSessions& sessions = m_workspace.sessions();
    if (ConversationSession* session = sessions.router().find(id)) {
        // The operation in progress lives in the session, so its image is collected before stopRun
        // gets to change that session.
        if (session->operation && session->operation->visualSnapshot() && session->operation->visualSnapshot()->image)
            candidates.append(*session->operation->visualSnapshot()->image);
        // Describes the run to be stopped. A session without a current run gives a null run id,
        // and the cancellation is filled in only while the session is active.
        RunContext context;
        context.workspace = &m_workspace;
        context.session = session;
        context.conversationId = id;
        context.runId = session->currentRun.value_or(QUuid());
        if (session->active)
            context.cancellation = *session->active;
        if (m_hooks.stopRun)
            m_hooks.stopRun(context);
        // The hook may have dropped the session, so the pointer is checked against the router
        // before it is used again.
        if (sessions.router().holds(session))
            sessions.of(context).setRunOperation(std::nullopt);
    }

    // Read before the queue is paused and the turns are removed below.
    if (const std::optional<QList<QueuedTurn>>& queued = m_workspace.history().queuedTurns)
        for (const QueuedTurn& turn : *queued)
            if (turn.conversation == id)
                collectMessageImages(turn.message, candidates);
    if (m_hooks.pauseQueue)
        m_hooks.pauseQueue(id);

    // The conversation may have moved while its run was stopped.
    index = -1;
    for (qsizetype i = 0; i < m_workspace.history().conversations.size() && index < 0; ++i)
        if (m_workspace.history().conversations.at(i).id == id)
            index = i;
    if (index < 0)
        return;
    // Collects the remaining images and removes the records in one change. Output files stay in
    // the history and only lose their link to the conversation.
    m_workspace.modifyHistory([&](History& history) {
        if (history.queuedTurns)
            history.queuedTurns->removeIf([&](const QueuedTurn& turn) { return turn.conversation == id; });
        for (const Run& run : history.runs)
            if (run.conversation == id)
                collectRunImages(run, candidates);
        // Includes the saved versions, since their messages disappear with the conversation too.
        for (const Message& message : history.conversations.at(index).allVersionMessages())
            collectMessageImages(message, candidates);
        history.conversations.removeAt(index);
        history.runs.removeIf([&](const Run& run) { return run.conversation == id; });
        for (OutputFile& file : history.files)
            if (file.conversation == id)
                file.conversation = std::nullopt;
    });
    m_drafts.remove(id);
    // Listeners run when the records are already gone but before the selection moves, so
    // selected() may still give the deleted id.
    emit conversationDeleted(id);
    // After the removal, index names the conversation that followed the deleted one, so that one
    // is tried first. If the last was deleted, index equals the list size and the search goes
    // backward.
    if (m_workspace.selected() == id)
        selectNeighbor(index);
    saveThenRemoveImages(std::move(candidates));
}

// The images go only after a successful save. If the save fails they stay, since the history on
// disk may still refer to them.
void ConversationActions::saveThenRemoveImages(QList<ChatImageReference> candidates)
{
    QPointer<Workspace> workspace(&m_workspace);
    async::launch([](QPointer<Workspace> ws, QList<ChatImageReference> candidates) -> QCoro::Task<> {
        if (!ws)
            co_return;
        const bool saved = co_await ws->persist();
        // The workspace is checked again because it may have been destroyed during the save.
        if (!saved || !ws || candidates.isEmpty() || !ws->imageFiles())
            co_return;
        // Forks share image references with their source, so the history as it is after the save
        // is searched for those still in use. If the deleted conversation had images A and B and a
        // fork still shows B, only A is deleted.
        QList<ChatImageReference> kept;
        const History& history = ws->history();
        for (const Conversation& conversation : history.conversations)
            for (const Message& message : conversation.allVersionMessages())
                collectMessageImages(message, kept);
        for (const Run& run : history.runs)
            collectRunImages(run, kept);
        if (history.queuedTurns)
            for (const QueuedTurn& turn : *history.queuedTurns)
                collectMessageImages(turn.message, kept);
        QSet<QUuid> referenced;
        for (const ChatImageReference& image : kept)
            referenced.insert(image.id);
        candidates.removeIf([&](const ChatImageReference& image) { return referenced.contains(image.id); });
        ws->imageFiles()->remove(candidates);
    }(workspace, std::move(candidates)));
}

// Hides the terminal if it is showing, otherwise opens it. With reopen set, the hiding step is
// skipped and the terminal is opened in either case.
QCoro::Task<> ConversationActions::toggleChatTerminal(bool reopen)
{
    if (m_workspace.area() != Area::chat || !m_workspace.selected())
        co_return;
    const QUuid id = *m_workspace.selected();
    const Conversation* shown = m_workspace.history().conversation(id);
    if (!shown)
        co_return;
    ProjectTerminals& terminals = workspaceterminals::of(m_workspace);
    // A folder whose url is not a local file counts as no folder.
    const auto folderOf = [](const Conversation& conversation) -> std::optional<QString> {
        if (conversation.projectFolder && conversation.projectFolder->isLocalFile())
            return conversation.projectFolder->localPath();
        return std::nullopt;
    };
    std::optional<QString> folder = folderOf(*shown);
    // Hiding needs both a visible chat and an existing session for this folder; if either is
    // missing, the call goes on to open one.
    if (!reopen && folder && terminals.visibleChats().contains(id) && terminals.session(*folder, id)) {
        terminals.hide(id);
        co_return;
    }
    if (!folder) {
        if (!m_hooks.pickFolder)
            co_return;
        // This object may be destroyed while the folder is being picked, so no member may be
        // touched before the check after the await.
        QPointer<ConversationActions> self(this);
        co_await m_hooks.pickFolder();
        if (!self)
            co_return;
        // Looked up again by id, because the history may have changed during the wait and shown
        // may no longer be valid. Still without a local folder, nothing is opened.
        const Conversation* picked = m_workspace.history().conversation(id);
        folder = picked ? folderOf(*picked) : std::nullopt;
        if (!folder)
            co_return;
    }
    // A UserFacingError becomes a notice in the workspace; other exceptions are not caught here.
    try {
        terminals.open(*folder, id, std::nullopt, {QStringLiteral("-l")});
    } catch (const UserFacingError& error) {
        m_workspace.setNotice(error.message());
    }
}
