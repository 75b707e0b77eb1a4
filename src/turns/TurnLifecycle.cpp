#include "turns/TurnLifecycle.h"

#include "provider/ModelSelection.h"
#include "roles/GroupMention.h"
#include "roles/WorkspaceRoles.h"
#include "store/Workspace.h"

TurnLifecycle::TurnLifecycle(Workspace& workspace, AgentTurnCall agentTurn, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_lookupOwner(&workspace), m_agentTurn(std::move(agentTurn)),
      m_classifier(workspace)
{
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
    workspace.models().setRoleModelLookup([&workspace]() -> std::optional<ModelSelection::RolePreferredModel> {
        const auto preference = workspaceroles::composerRolePreference(workspace, GroupMention::addressedRoles);
        if (!preference)
            return std::nullopt;
        return ModelSelection::RolePreferredModel{workspaceroles::resolveRoleModel(workspace, *preference)};
    });
}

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
    m_archived = std::move(archived);
}

TurnLifecycle::~TurnLifecycle()
{
    if (m_lookupOwner)
        m_workspace.models().setRoleModelLookup({});
}
