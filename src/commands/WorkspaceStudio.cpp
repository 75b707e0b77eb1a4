/*
 * Keeps a collaboration setting per conversation as a draft in the composer context, with a
 * default mode worked out from the connections where no draft exists. The setters read the
 * selected conversation's whole setting, change a part and store it back. Turns resolve theirs
 * through plan by conversation id, and the partner check matches the selected setting against the
 * reviewer choices.
 */
#include "commands/WorkspaceStudio.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "studio/records/StudioPartner.h"

namespace workspacestudio {

StudioCollaborationMode defaultCollaborationMode(const Workspace& workspace)
{
    return studiopartner::defaultMode(workspace.connections().items());
}

StudioCollaboration collaboration(const Workspace& workspace)
{
    const auto& drafts = workspace.composer().collaborationDrafts();
    if (const auto found = drafts.constFind(workspace.selected()); found != drafts.constEnd())
        return found.value();
    StudioCollaboration setting;
    setting.mode = defaultCollaborationMode(workspace);
    return setting;
}

void setCollaboration(Workspace& workspace, const StudioCollaboration& setting)
{
    ComposerContext& composer = workspace.composer();
    QMap<ComposerContext::Key, StudioCollaboration> drafts = composer.collaborationDrafts();
    drafts.insert(workspace.selected(), setting);
    composer.setCollaborationDrafts(std::move(drafts));
}

void setCollaborationMode(Workspace& workspace, StudioCollaborationMode mode)
{
    // With no draft yet, this starts from the default setting, so the store below turns the
    // conversation's setting into a draft that later lookups find first.
    StudioCollaboration setting = collaboration(workspace);
    setting.mode = mode;
    setCollaboration(workspace, setting);
}

void choosePartner(Workspace& workspace, const std::optional<ModelChoice>& choice)
{
    // Stored in two steps, the connection id and then the model on top of what the first step
    // left; no choice clears both fields and leaves the mode alone.
    StudioCollaboration setting = collaboration(workspace);
    setting.connectionID = choice ? std::optional<QUuid>(choice->connection.id) : std::nullopt;
    setCollaboration(workspace, setting);
    setting = collaboration(workspace);
    setting.model = choice ? std::optional<QString>(choice->model) : std::nullopt;
    setCollaboration(workspace, setting);
}

StudioCollaboration plan(const Workspace& workspace, const QUuid& conversation,
                         const std::optional<StudioCollaboration>& turn)
{
    // The turn's own setting comes first, so later changes to the conversation's draft do not
    // alter how that turn runs.
    if (turn)
        return *turn;
    // Looked up by the conversation passed in, which may differ from the selected one that
    // collaboration() uses.
    const auto& drafts = workspace.composer().collaborationDrafts();
    if (const auto found = drafts.constFind(conversation); found != drafts.constEnd())
        return found.value();
    StudioCollaboration setting;
    setting.mode = defaultCollaborationMode(workspace);
    return setting;
}

void setCollaborating(Workspace& workspace, bool collaborating, const QUuid& conversation)
{
    ComposerContext& composer = workspace.composer();
    // The mark already stands as asked, so the composer's setter is not called.
    if (composer.collaboratingChats().contains(conversation) == collaborating)
        return;
    QSet<QUuid> chats = composer.collaboratingChats();
    if (collaborating)
        chats.insert(conversation);
    else
        chats.remove(conversation);
    composer.setCollaboratingChats(std::move(chats));
}

QCoro::Task<std::optional<QString>> reviewerKey(const Workspace& workspace, APIConnection connection)
{
    return workspace.models().reviewerKey(std::move(connection));
}

QList<ModelChoice> reviewerChoices(const Workspace& workspace, const QList<APIConnection>& connections)
{
    QList<ModelChoice> choices;
    for (const APIConnection& connection : connections) {
        const QStringList models = connection.enabledModels();
        // A connection is taken or skipped whole: two usable ones with 2 and 1 enabled models and
        // an unusable one with 4 give 3 choices.
        if (models.isEmpty() || !workspace.models().reviewerUsable(connection))
            continue;
        for (const QString& model : models)
            choices.append(ModelChoice{connection, model});
    }
    return choices;
}

QList<ModelChoice> reviewerChoices(const Workspace& workspace)
{
    return reviewerChoices(workspace, workspace.connections().items());
}

bool partnerAvailable(const Workspace& workspace, const ModelChoice& creator)
{
    // Worked out afresh on each call, so the answer follows the setting and connections of the
    // moment.
    return studiopartner::partner(collaboration(workspace), creator, reviewerChoices(workspace)).has_value();
}

}  // namespace workspacestudio
