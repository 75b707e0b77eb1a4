/*
 * Connects message versions and reply continuation to one turn lifecycle. Each gets callbacks that
 * submit turns or start sessions through that lifecycle, which in return gets two callbacks for
 * finding and continuing a cut-off reply. Those two hold a plain pointer to the continuation and
 * must be removed before it is destroyed.
 */
#include "turns/continuation/TurnRecoveries.h"

#include "roles/WorkspaceRoles.h"
#include "turns/TurnLifecycle.h"

TurnRecoveries::TurnRecoveries(TurnLifecycle& turns, ReplyContinuation::Services extra, QObject* parent)
    : QObject(parent), m_turns(&turns)
{
    TurnLifecycle* road = &turns;
    Workspace& workspace = turns.workspace();

    MessageVersions::Services resend;
    resend.submit = [road](Message revision, QString text) { return road->submit(false, std::move(revision), std::move(text)); };
    resend.stop = [road] { road->stop(); };
    resend.runEnded = [road](QUuid conversation) { return road->runEnded(conversation); };
    m_versions = std::make_unique<MessageVersions>(workspace, std::move(resend));

    // These two services are overwritten whatever the caller passed in, whereas the role
    // operations below are filled in only where the caller left them empty.
    extra.submit = [road](QString text) { return road->submit(false, std::nullopt, std::move(text)); };
    extra.startSession = [road](QUuid conversation, QString title, QUuid continuingID, ReplyContinuation::Work work) {
        road->startSession(conversation, title, false, false, std::move(work), continuingID);
    };
    ContinuationRoles& roles = extra.roles;
    Workspace* store = &workspace;
    if (!roles.all)
        roles.all = [store] { return workspaceroles::roles(*store); };
    if (!roles.current)
        roles.current = [store](const GPTProfile& role) { return *workspaceroles::currentRole(*store, role); };
    if (!roles.preferredModel) {
        roles.preferredModel = [store](const GPTProfile& role) -> std::optional<QString> {
            const auto preference = workspaceroles::modelPreference(*store, role);
            return preference ? std::optional<QString>(preference->model) : std::nullopt;
        };
    }
    // Gives none both when the role has no preference and when its preferred model cannot be
    // resolved; preferredModel tells the two cases apart.
    if (!roles.resolveModel) {
        roles.resolveModel = [store](const GPTProfile& role) -> std::optional<ModelChoice> {
            const auto preference = workspaceroles::modelPreference(*store, role);
            return preference ? workspaceroles::resolveRoleModel(*store, *preference) : std::nullopt;
        };
    }
    if (!roles.instructions) {
        roles.instructions = [](const GPTProfile& role, const QString& model) {
            return std::optional<QString>(role.identityInstructions(model));
        };
    }
    m_continuation = std::make_unique<ReplyContinuation>(workspace, std::move(extra));

    ReplyContinuation* continuation = m_continuation.get();
    turns.setReplyContinuation([continuation] { return continuation->resumableReplyID(); },
                               [continuation](QUuid reply) { continuation->continueReply(reply); });
}

TurnRecoveries::~TurnRecoveries()
{
    // The guarded pointer is null if the lifecycle went first. Otherwise its callbacks are emptied
    // here, before the members they point to are destroyed.
    if (m_turns)
        m_turns->setReplyContinuation({}, {});
}
