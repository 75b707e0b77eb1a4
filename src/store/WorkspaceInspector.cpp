/*
 * Collects what the injected builder needs to list one run's files, then marks the items that were
 * delivered as outputs. The shown conversation decides whether the run is listed at all, and the
 * session supplies extra input while the run is live.
 */
#include "store/WorkspaceInspector.h"

#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <QSet>

WorkspaceInspector::WorkspaceInspector(const WorkspaceSessions& sessions, const Workspace& workspace)
    : m_sessions(sessions), m_workspace(workspace)
{
}

QList<InspectorFileItem> WorkspaceInspector::items(const Run& run) const
{
    const std::optional<QUuid> selected = m_workspace.selected();
    const Conversation* shown = selected ? m_workspace.history().conversation(*selected) : nullptr;
    if (!shown || !m_builder)
        return {};
    // A run also belongs when a message of the shown chat refers to it, even if its own
    // conversation id differs.
    bool belongs = run.conversation == shown->id;
    for (qsizetype i = 0; !belongs && i < shown->messages.size(); ++i)
        belongs = shown->messages.at(i).runID == run.id;
    if (!belongs)
        return {};

    const ConversationSession& session = m_sessions.shown().session();
    const bool live = run.conversation == shown->id && session.currentRun == run.id;
    QList<ChatOperation> operations = run.operations.value_or(QList<ChatOperation>{});
    // Draft rows go after the recorded operations, into a local list, so the run itself is not
    // changed.
    if (live)
        for (const ConversationSession::OtherDraft& draft : session.drafts.others)
            operations.append(draft.row);

    // Both sides are compared in standardized form, since two spellings of one path would
    // otherwise not match. Inherited deliveries do not count.
    QSet<QString> delivered;
    for (const OutputFile& file : m_workspace.history().files)
        if (file.runID == run.id && !file.inheritedDelivery.value_or(false))
            delivered.insert(InspectorFileItem::standardized(file.url.url()).toString());

    const std::optional<QUrl> directory =
        shown->projectFolder ? std::optional<QUrl>(shown->projectFolder->url()) : std::nullopt;
    QList<InspectorFileItem> items = m_builder(operations, live ? session.operation : std::nullopt,
                                               live ? session.frame.preparingCodePreview : std::nullopt, directory);
    for (InspectorFileItem& item : items)
        if (item.url && delivered.contains(InspectorFileItem::standardized(*item.url).toString()))
            item.recordedOutput = item.url;
    return items;
}
