#pragma once

#include "provider/ModelChoice.h"
#include "roles/records/GPTProfile.h"

#include <QCoroTask>
#include <QList>
#include <QUuid>
#include <functional>
#include <optional>

class Workspace;

// The workspace's role operations. Roles live only in the history; every
// change is saved at once, and a change that cannot be saved is taken back in
// memory. Main thread only.
namespace workspaceroles {

// The roles the user sees, rebuilt on every call.
QList<GPTProfile> roles(const Workspace& workspace);
// The roles that may be @-mentioned in the selected chat: its group members
// when it is a group chat, else every role.
QList<GPTProfile> mentionableRoles(const Workspace& workspace);
// The listed version of a chat's copy, the copy itself when the role is gone,
// none for none.
std::optional<GPTProfile> currentRole(const Workspace& workspace, const std::optional<GPTProfile>& copy);
std::optional<RoleModelPreference> modelPreference(const Workspace& workspace, const std::optional<GPTProfile>& copy);
// The model the preference names, while a listed connection (or the current
// choice's connection) offers it among its enabled models.
std::optional<ModelChoice> resolveRoleModel(const Workspace& workspace, const RoleModelPreference& preference);

// Which of the members a composer text addresses by name, in order.
using AddressedRoles = std::function<QList<GPTProfile>(const QString& text, const QList<GPTProfile>& members)>;
// The preference that applies to the composer's text: of the one role it
// addresses, else of the selected chat's own role; none when it addresses
// several. Without a mention reader no role counts as addressed.
std::optional<RoleModelPreference> composerRolePreference(const Workspace& workspace,
                                                          const AddressedRoles& addressed = {});

// The identity lines of a turn's system prompt: the role block of the current
// version of the turn's role; empty for a turn without a role.
QString identity(const Workspace& workspace, const QString& model, const std::optional<GPTProfile>& role);

// Stores the trimmed role (false for a blank name or instructions), refreshes
// every chat copy with its id and saves. When the save fails, only what this
// call changed is put back, so changes made meanwhile survive.
QCoro::Task<bool> saveGPT(Workspace& workspace, GPTProfile profile);
// Removes the saved role and hides a starter with the id, and saves; false for
// an id that is not listed. Chats keep their copies.
QCoro::Task<bool> deleteRole(Workspace& workspace, QUuid id);
// A new one-role chat at the front, selected (which saves). Returns its id.
QUuid startGPTChat(Workspace& workspace, const GPTProfile& profile);

}  // namespace workspaceroles
