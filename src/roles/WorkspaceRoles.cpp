/*
 * Reads and edits the roles kept in the workspace history and works out which role and model apply
 * to a chat. Chats carry their own copies of a profile; the reading functions go through
 * currentRole to swap such a copy for the listed version. saveGPT and deleteRole change the
 * history at once, await the save, and on failure reverse their own edits against the history as
 * it is by then. That is why they record ids and earlier values instead of a snapshot of the whole
 * history.
 */
#include "roles/WorkspaceRoles.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "roles/records/RoleList.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"

#include <QPointer>

namespace workspaceroles {

QList<GPTProfile> roles(const Workspace& workspace)
{
    const History& history = workspace.history();
    return rolelist::roles(history.gptProfiles, history.hiddenStarterRoleIDs);
}

// For a group chat this returns the copies stored in the chat, not the listed versions; saveGPT
// keeps those copies in step when a role is edited.
QList<GPTProfile> mentionableRoles(const Workspace& workspace)
{
    const Conversation* conversation =
        workspace.selected() ? workspace.history().conversation(*workspace.selected()) : nullptr;
    return conversation && conversation->groupMembers ? *conversation->groupMembers : roles(workspace);
}

std::optional<GPTProfile> currentRole(const Workspace& workspace, const std::optional<GPTProfile>& copy)
{
    if (!copy)
        return std::nullopt;
    return rolelist::current(roles(workspace), copy);
}

// The preference is read from the listed version, so the one stored in the chat's copy counts only
// when the role is no longer listed.
std::optional<RoleModelPreference> modelPreference(const Workspace& workspace, const std::optional<GPTProfile>& copy)
{
    const std::optional<GPTProfile> role = currentRole(workspace, copy);
    return role ? role->preferredModel : std::nullopt;
}

std::optional<ModelChoice> resolveRoleModel(const Workspace& workspace, const RoleModelPreference& preference)
{
    std::optional<APIConnection> connection;
    for (const APIConnection& listed : workspace.connections().items()) {
        if (listed.id == preference.connectionID) {
            connection = listed;
            break;
        }
    }
    const std::optional<ModelChoice>& choice = workspace.models().choice();
    // The current choice is consulted only if no listed connection has the id. A listed connection
    // that does not enable the model gives none, even if the current choice's copy of it would.
    if (!connection && choice && choice->connection.id == preference.connectionID)
        connection = choice->connection;
    if (!connection || !connection->enabledModels().contains(preference.model))
        return std::nullopt;
    return ModelChoice{*connection, preference.model};
}

std::optional<RoleModelPreference> composerRolePreference(const Workspace& workspace, const AddressedRoles& addressed)
{
    const Conversation* conversation =
        workspace.selected() ? workspace.history().conversation(*workspace.selected()) : nullptr;
    // An empty std::function tests false, which skips mentions altogether. Otherwise the draft
    // decides: two addressed roles give none, and one gives its own preference, even if that is
    // none, without falling back to the chat's role. Only a draft that addresses nobody reaches
    // the last line.
    if (addressed) {
        const QList<GPTProfile> members =
            conversation && conversation->groupMembers ? *conversation->groupMembers : roles(workspace);
        const QList<GPTProfile> named = addressed(workspace.draft(), members);
        if (named.size() > 1)
            return std::nullopt;
        if (named.size() == 1)
            return modelPreference(workspace, named.first());
    }
    return conversation ? modelPreference(workspace, conversation->assistantProfile) : std::nullopt;
}

QString identity(const Workspace& workspace, const QString& model, const std::optional<GPTProfile>& role)
{
    const std::optional<GPTProfile> current = currentRole(workspace, role);
    return current ? current->identityInstructions(model) : QString();
}

namespace {

// What a save replaced, to be put back by id.
struct SaveUndo {
    QUuid id;
    // Tells a missing list from an empty one, so that undoing can restore the missing state.
    bool listWasAbsent = false;
    // Empty when the role was new; apply then removes the entry instead of restoring it.
    std::optional<GPTProfile> savedBefore;
    QList<std::pair<QUuid, GPTProfile>> assistants;        // conversation, copy before
    QList<std::pair<QUuid, QList<GPTProfile>>> members;    // conversation, copies before in member order

    // Runs after the wait for the save, when chats may have been deleted or given another role.
    // Each target is therefore found by id again and skipped if it no longer fits.
    void apply(History& history) const
    {
        if (history.gptProfiles) {
            QList<GPTProfile>& saved = *history.gptProfiles;
            for (qsizetype i = 0; i < saved.size(); ++i) {
                if (saved.at(i).id != id)
                    continue;
                if (savedBefore)
                    saved[i] = *savedBefore;
                else
                    saved.removeAt(i);
                break;
            }
            // The list is dropped only if it is empty again; a role added during the wait keeps it
            // alive.
            if (listWasAbsent && saved.isEmpty())
                history.gptProfiles.reset();
        }
        for (const auto& [conversationID, before] : assistants) {
            Conversation* chat = history.conversation(conversationID);
            if (chat && chat->assistantProfile && chat->assistantProfile->id == id)
                chat->assistantProfile = before;
        }
        for (const auto& [conversationID, before] : members) {
            Conversation* chat = history.conversation(conversationID);
            if (!chat || !chat->groupMembers)
                continue;
            // Hands the earlier copies back in member order: if the chat held the role twice, the
            // first match gets before[0] and the second before[1]. Further matches that appeared
            // since are left as they are.
            qsizetype next = 0;
            for (GPTProfile& member : *chat->groupMembers) {
                if (member.id == id && next < before.size())
                    member = before.at(next++);
            }
        }
    }
};

}  // namespace

QCoro::Task<bool> saveGPT(Workspace& workspace, GPTProfile profile)
{
    const GPTProfile c = profile.cleaned();
    if (c.name.isEmpty() || c.instructions.isEmpty())
        co_return false;

    SaveUndo undo;
    undo.id = c.id;
    // The undo record is filled in the same pass that makes the edits, each old value being stored
    // just before it is overwritten, so the two cannot drift apart.
    workspace.modifyHistory([&](History& history) {
        undo.listWasAbsent = !history.gptProfiles.has_value();
        QList<GPTProfile> saved = history.gptProfiles.value_or(QList<GPTProfile>{});
        bool replaced = false;
        for (GPTProfile& entry : saved) {
            if (entry.id == c.id) {
                undo.savedBefore = entry;
                entry = c;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            saved.append(c);
        history.gptProfiles = saved;

        for (Conversation& chat : history.conversations) {
            if (chat.assistantProfile && chat.assistantProfile->id == c.id) {
                undo.assistants.append({chat.id, *chat.assistantProfile});
                chat.assistantProfile = c;
            }
            if (chat.groupMembers) {
                // Stays empty for a group without this role, and such a chat gets no undo entry.
                QList<GPTProfile> before;
                for (GPTProfile& member : *chat.groupMembers) {
                    if (member.id == c.id) {
                        before.append(member);
                        member = c;
                    }
                }
                if (!before.isEmpty())
                    undo.members.append({chat.id, before});
            }
        }
    });

    QPointer<Workspace> self(&workspace);
    const bool saved = co_await workspace.persist();
    // Without the workspace there is no history left to restore, so the result is false whatever
    // the save reported.
    if (!self)
        co_return false;
    if (!saved)
        workspace.modifyHistory([&](History& history) { undo.apply(history); });
    co_return saved;
}

QCoro::Task<bool> deleteRole(Workspace& workspace, QUuid id)
{
    bool listed = false;
    for (const GPTProfile& role : roles(workspace))
        listed = listed || role.id == id;
    if (!listed)
        co_return false;

    QList<std::pair<qsizetype, GPTProfile>> removed;
    bool hid = false;
    bool hiddenWasAbsent = false;
    workspace.modifyHistory([&](History& history) {
        if (history.gptProfiles) {
            QList<GPTProfile>& saved = *history.gptProfiles;
            // Going backward keeps the indexes still to be visited valid after a removal, and
            // makes each recorded i the position in the original list.
            for (qsizetype i = saved.size() - 1; i >= 0; --i) {
                if (saved.at(i).id == id) {
                    removed.prepend({i, saved.at(i)});
                    saved.removeAt(i);
                }
            }
        }
        // Starters are built into the program, so taking one off the saved list is not enough; its
        // id has to be recorded as hidden. hid is set only if this call added the id, so undoing
        // leaves an earlier hiding in place.
        if (GPTProfile::isStarter(id)) {
            hiddenWasAbsent = !history.hiddenStarterRoleIDs.has_value();
            QList<QUuid> hidden = history.hiddenStarterRoleIDs.value_or(QList<QUuid>{});
            if (!hidden.contains(id)) {
                hidden.append(id);
                hid = true;
            }
            history.hiddenStarterRoleIDs = hidden;
        }
    });

    QPointer<Workspace> self(&workspace);
    const bool saved = co_await workspace.persist();
    if (!self)
        co_return false;
    if (!saved) {
        workspace.modifyHistory([&](History& history) {
            if (!removed.isEmpty()) {
                QList<GPTProfile> list = history.gptProfiles.value_or(QList<GPTProfile>{});
                for (const auto& [at, profile] : removed) {
                    bool present = false;
                    for (const GPTProfile& entry : list)
                        present = present || entry.id == profile.id;
                    // The role may have been saved again during the wait, in which case that entry
                    // stays. The position is capped because the list may be shorter now: a role
                    // from index 4 goes to the end of a list of 2.
                    if (!present)
                        list.insert(std::min(at, list.size()), profile);
                }
                history.gptProfiles = list;
            }
            if (history.hiddenStarterRoleIDs && (hid || hiddenWasAbsent)) {
                if (hid)
                    history.hiddenStarterRoleIDs->removeAll(id);
                // Returns to the missing state only if no other starter was hidden in the
                // meantime.
                if (hiddenWasAbsent && history.hiddenStarterRoleIDs->isEmpty())
                    history.hiddenStarterRoleIDs.reset();
            }
        });
    }
    co_return saved;
}

QUuid startGPTChat(Workspace& workspace, const GPTProfile& profile)
{
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = profile.name;
    chat.projectFolder = workspace.history().directory;
    if (const auto project = workspaceprojects::activeProject(workspace))
        chat.projectID = project->id;
    // The chat gets its own copy, which currentRole can still fall back on after the role is
    // deleted.
    chat.assistantProfile = profile;
    workspace.modifyHistory([&](History& history) { history.conversations.prepend(chat); });
    // Selecting comes after the insertion, so that the id already names a chat in the history.
    ConversationActions::of(workspace).select(chat.id);
    return chat.id;
}

}  // namespace workspaceroles
