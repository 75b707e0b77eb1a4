/*
 * Adds a role and its confirmation reply in one history change, saves, and takes both back by id
 * when the save fails. Both refusals come before the change, so they leave nothing to undo. A role
 * whose name is already listed is not added, but the reply is still appended and points at the
 * listed one.
 */
#include "commands/RoleCreationCompletion.h"

#include "base/Errors.h"
#include "roles/WorkspaceRoles.h"
#include "store/Workspace.h"

#include <QCollator>
#include <QPointer>

namespace rolecreation {

namespace {

bool sameName(const QString& a, const QString& b)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(a, b) == 0;
}

}  // namespace

QCoro::Task<QString> finishRoleCreation(Workspace& workspace, GPTProfile role, QUuid conversation,
                                        std::optional<QUuid> runID)
{
    const GPTProfile cleaned = role.cleaned();
    if (cleaned.name.isEmpty() || cleaned.instructions.isEmpty())
        throw WorkspaceError(incompleteRole);
    if (!workspace.history().conversation(conversation))
        throw WorkspaceError(conversationGone);

    // A copy, because it is still read after the history has changed and the save has suspended.
    std::optional<GPTProfile> existing;
    for (const GPTProfile& listed : workspaceroles::roles(workspace)) {
        if (sameName(listed.name, cleaned.name)) {
            existing = listed;
            break;
        }
    }
    const QString reply = existing
        ? QStringLiteral("机器人列表里已有「") + existing->name + QStringLiteral("」，已保留它原来的设定。")
        : QStringLiteral("已创建「") + cleaned.name + QStringLiteral("」，并保存到机器人列表。");

    Message answer = Message::make(false, reply);
    answer.runID = runID;
    answer.extras().createdRoleID = existing ? existing->id : cleaned.id;
    // Lets the undo tell a list this call created from one that was already there but empty, and
    // restore the absent state.
    bool listWasAbsent = false;
    workspace.modifyHistory([&](History& history) {
        listWasAbsent = !history.gptProfiles.has_value();
        if (!existing) {
            QList<GPTProfile> saved = history.gptProfiles.value_or(QList<GPTProfile>{});
            saved.append(cleaned);
            history.gptProfiles = saved;
        }
        if (Conversation* chat = history.conversation(conversation))
            chat->messages.append(answer);
    });

    // The workspace may be destroyed during the save; then there is nothing to undo and only the
    // error is thrown.
    QPointer<Workspace> self(&workspace);
    const bool saved = co_await workspace.persist();
    if (saved)
        co_return reply;
    if (self) {
        workspace.modifyHistory([&](History& history) {
            if (!existing && history.gptProfiles) {
                // Removed by id, not by position, since other entries may have been added or
                // removed while the save was pending.
                history.gptProfiles->removeIf([&](const GPTProfile& entry) { return entry.id == cleaned.id; });
                if (listWasAbsent && history.gptProfiles->isEmpty())
                    history.gptProfiles.reset();
            }
            // The conversation may have been deleted during the save, so it is looked up again.
            if (Conversation* chat = history.conversation(conversation))
                chat->messages.removeIf([&](const Message& message) { return message.id == answer.id; });
        });
    }
    throw WorkspaceError(saveFailed);
}

}  // namespace rolecreation
