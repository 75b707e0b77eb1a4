/*
 * Ties the parts of a turn's life to one workspace and holds the few steps they share.
 * Construction hooks into the workspace twice: a signal that pauses the queue of newly archived
 * conversations, and a lookup through which the composer learns the model its role prefers. The
 * remaining methods answer whether a conversation is busy and update a run's live frame, where
 * staged content is flushed before it is replaced.
 */
#include "turns/TurnLifecycle.h"

#include "provider/ModelSelection.h"
#include "roles/DraftMentions.h"
#include "roles/WorkspaceRoles.h"
#include "store/RunProgress.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

TurnLifecycle::TurnLifecycle(Workspace& workspace, AgentTurnCall agentTurn, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_lookupOwner(&workspace),
      m_mentions(new DraftMentions(workspace, this)), m_classifier(workspace),
      m_work(*this, std::move(agentTurn))
{
    // Conversations archived before this point are recorded as known, so the first historyChanged
    // does not treat them as newly archived.
    for (const Conversation& conversation : workspace.history().conversations)
        if (conversation.isArchived())
            m_archived.insert(conversation.id);
    connect(&workspace, &Workspace::historyChanged, this, &TurnLifecycle::noteArchived);
    // A chat's role copy may be older than the role: its current version's preference applies.
    m_classifier.add(TurnClassifier::Stage::rolePreference, [&workspace](const TurnText&, TurnClassification& result) {
        if (result.modelRole)
            result.rolePreference = workspaceroles::modelPreference(workspace, result.modelRole);
    });
    // The composer's effective model follows the shown chat's role.
    // It is asked several times a refresh, at every key: the draft's mentions are kept edit by edit.
    auto addressed = [mentions = m_mentions](const QString& text, const QList<GPTProfile>& members) {
        return mentions->addressedRoles(text, members);
    };
    // The lookup captures the workspace and m_mentions, which this object owns, so it must not
    // outlive the lifecycle; the destructor replaces it with an empty one.
    workspace.models().setRoleModelLookup([&workspace, addressed]() -> std::optional<ModelSelection::RolePreferredModel> {
        const auto preference = workspaceroles::composerRolePreference(workspace, addressed);
        if (!preference)
            return std::nullopt;
        return ModelSelection::RolePreferredModel{workspaceroles::resolveRoleModel(workspace, *preference)};
    });
}

// Compares the archived conversations with those last seen and pauses just the new ones, since
// historyChanged also fires for other edits.
void TurnLifecycle::noteArchived()
{
    QSet<QUuid> archived;
    for (const Conversation& conversation : m_workspace.history().conversations) {
        if (!conversation.isArchived())
            continue;
        archived.insert(conversation.id);
        if (!m_archived.contains(conversation.id))
            pauseQueue(conversation.id);
    }
    // Replacing the whole set forgets unarchived conversations, so archiving one again pauses its
    // queue again.
    m_archived = std::move(archived);
}

TurnLifecycle::~TurnLifecycle()
{
    // m_workspace is a plain reference and may dangle here; the QPointer tells whether the
    // workspace still exists.
    if (m_lookupOwner)
        m_workspace.models().setRoleModelLookup({});
}

bool TurnLifecycle::isBusy(const QUuid& conversation) const
{
    // The second test covers a turn whose start is under way while the router has no session for
    // it yet.
    return m_workspace.sessions().router().find(conversation) || m_start.isStarting(conversation);
}

void TurnLifecycle::stop()
{
    m_stop.stop(m_workspace.sessions().shownContext());
}

void TurnLifecycle::updateRun(const RunContext& context, const QString& status, const std::optional<QString>& step)
{
    runprogress::update(m_workspace, context, status, step);
}

void TurnLifecycle::preserveInterruptedTrace(const RunContext& context, const QUuid& runID)
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    // Staged changes are published first, so the frame copied below includes the latest streamed
    // text.
    sessions.of(context).flushStreamFrame(true);
    if (!m_workspace.history().run(runID))
        return;
    const ConversationSession& session = sessions.of(context).session();
    const StreamFrame frame = sessions.of(context).runFrame();
    // Must come before the clears that follow: it moves the pending trace into the run record, and
    // afterwards the live copies are dropped.
    m_workspace.modifyHistory([&](History& history) {
        if (Run* run = history.run(runID))
            sessions.appendPendingTrace(*run, session, frame, true);
    });
    sessions.of(context).setRunOperation(std::nullopt);
    sessions.of(context).clearPendingDrafts();
    sessions.of(context).flushStreamFrame(true);
    StreamFrame cleared = sessions.of(context).runFrame();
    cleared.reasoningFences = {};
    cleared.liveReasoning.clear();
    sessions.of(context).setRunFrame(cleared);
    sessions.of(context).flushStreamFrame(true);
    // Read again after the flush; writing back the older copy could undo what changed in between.
    cleared = sessions.of(context).runFrame();
    cleared.liveNote.clear();
    sessions.of(context).setRunFrame(cleared);
}

void TurnLifecycle::announce(const RunContext& context, const QString& activity)
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    // Publishes what is already staged, so the new activity does not replace a step before it was
    // shown.
    sessions.of(context).flushStreamFrame(true);
    StreamFrame frame = sessions.of(context).runFrame();
    frame.activity = activity;
    sessions.of(context).setRunFrame(frame);
}
