/*
 * Gathers what the selected conversation offers its context chips into one StudioContext.
 * snapshot() resolves the conversation's folders, picks the runs in scope, and takes changed
 * files, outputs, the latest command and the terminal from them; the bound folder is found early
 * because the later steps use it. The hooks in services() are shared by the whole process, and one
 * that is not set leaves its part out.
 */
#include "studio/StudioConversationContext.h"

#include "projects/ProjectTerminalSession.h"
#include "projects/ProjectTerminals.h"
#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"
#include "store/WorkspaceTerminals.h"

#include <QSet>

namespace studiocontext {

namespace {

// Null when nothing is selected; each caller here tests for that before use.
const Conversation* selectedConversation(const Workspace& workspace)
{
    const std::optional<QUuid> selected = workspace.selected();
    return selected ? workspace.history().conversation(*selected) : nullptr;
}

// The test terminals are asked first and the workspace's own only when they have no session. The
// output is read only with include set.
std::optional<QString> terminalText(Workspace& workspace, const QString& folder, const QUuid& chat, bool include)
{
    std::shared_ptr<ProjectTerminalSession> session;
    if (services().testTerminals)
        session = services().testTerminals->session(folder, chat);
    if (!session)
        session = workspaceterminals::of(workspace).session(folder, chat);
    if (!session)
        return std::nullopt;
    if (!include)
        return QStringLiteral("终端");
    return session->recentOutput();
}

}  // namespace

// Built on the first call and returned by reference, so what is assigned through it is seen by
// later calls. A snapshot copies the summary hook, so replacing that hook does not reach snapshots
// already taken.
Services& services()
{
    static Services shared;
    return shared;
}

bool hasContext(const Workspace& workspace)
{
    const Conversation* conversation = selectedConversation(workspace);
    if (!conversation)
        return false;
    if (conversation->projectFolder)
        return true;
    for (const Run& run : workspace.history().runs) {
        if (run.conversation != conversation->id || !run.operations)
            continue;
        // A code preview counts only once its operation is applied; an output preview or exit code
        // counts in whatever state the operation is.
        for (const ChatOperation& operation : *run.operations) {
            if ((operation.state == ChatOperation::State::applied && operation.codePreview) ||
                operation.outputPreview || operation.exitCode)
                return true;
        }
    }
    return false;
}

namespace {

// The conversation's own folder goes in ahead of the project's, because both callers take the
// first entry as the bound folder.
QList<QUrl> roots(const Workspace& workspace, const Conversation& conversation)
{
    QList<StoredUrl> folders;
    if (conversation.projectFolder)
        folders.append(*conversation.projectFolder);
    if (const std::optional<LocalProject> project = workspaceprojects::project(workspace, conversation))
        folders.append(project->workingFolders());
    QList<QUrl> out;
    for (const StoredUrl& folder : LocalProject::uniqueFolders(folders))
        out.append(QUrl::fromLocalFile(folder.localPath()));
    return out;
}

}  // namespace

std::optional<QUrl> boundFolder(const Workspace& workspace)
{
    const Conversation* conversation = selectedConversation(workspace);
    const QList<QUrl> folders = conversation ? roots(workspace, *conversation) : QList<QUrl>{};
    return folders.isEmpty() ? std::nullopt : std::optional<QUrl>(folders.first());
}

StudioContext snapshot(Workspace& workspace, bool includeTerminal)
{
    StudioContext context;
    context.verificationSummary = services().summary;
    const Conversation* conversation = selectedConversation(workspace);
    if (!conversation)
        return context;
    const History& history = workspace.history();

    context.roots = roots(workspace, *conversation);
    if (!context.roots.isEmpty())
        context.folder = context.roots.first();

    QSet<QUuid> named;
    for (const Message& message : conversation->messages) {
        if (message.runID)
            named.insert(*message.runID);
    }
    const Run* visible = workspace.visibleRun();
    QList<const Run*> inScope;
    for (const Run& run : history.runs) {
        // A run of this conversation that no message names is in scope only when it is the visible
        // one or carries no request id.
        if (named.contains(run.id) ||
            (run.conversation == conversation->id && ((visible && visible->id == run.id) || !run.requestID)))
            inScope.append(&run);
    }

    // The first run in history order with changed files supplies the whole list; runs are not
    // merged.
    for (const Run* run : inScope) {
        const QList<TurnChangedFile> files =
            turnchangedfiles::from(run->operations.value_or(QList<ChatOperation>{}), context.folder);
        if (!files.isEmpty()) {
            context.files = files;
            break;
        }
    }

    for (const OutputFile& file : history.files) {
        if (file.conversation == conversation->id && !file.inheritedDelivery.value_or(false))
            context.outputs.append(file.url.url());
    }

    const Services& hooks = services();
    if (hooks.isCommand) {
        // Operations are walked backwards, so this finds the last finished command of the first
        // run that has one.
        for (const Run* run : inScope) {
            if (!run->operations)
                continue;
            for (auto it = run->operations->crbegin(); it != run->operations->crend(); ++it) {
                if (hooks.isCommand(*it) && (it->exitCode || it->outputPreview)) {
                    context.latestCommand = *it;
                    break;
                }
            }
            if (context.latestCommand)
                break;
        }
    }
    // With the command started at 10:00, a test from 10:05 replaces it and one from 10:00 does
    // not. A test without a start never replaces anything, even when no command was found.
    if (context.folder && hooks.latestTest) {
        QList<QUuid> runs;
        for (const Run* run : inScope)
            runs.append(run->id);
        if (std::optional<ChatOperation> test = hooks.latestTest(context.folder->toLocalFile(), conversation->id, runs)) {
            const auto startOf = [](const std::optional<ChatOperation>& operation) {
                return operation && operation->started ? std::optional<Timestamp>(*operation->started) : std::nullopt;
            };
            // An absent start counts as the most distant past; equal times keep the run's command.
            const std::optional<Timestamp> candidate = startOf(context.latestCommand);
            const std::optional<Timestamp> tested = startOf(test);
            if (tested && (!candidate || *tested > *candidate))
                context.latestCommand = test;
        }
    }

    // Sessions are looked up by folder, so without a bound folder the terminal stays absent.
    if (context.folder)
        context.terminal = terminalText(workspace, context.folder->toLocalFile(), conversation->id, includeTerminal);
    return context;
}

}  // namespace studiocontext
