#pragma once

#include "roles/records/GPTProfile.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class Workspace;

// Group chats of roles: creating one, inviting roles into the selected one,
// and the sentence that asks for an invitation. Main thread only.
namespace RoleGroupLogic {

// The members' names joined by "、" and "的群聊".
QString defaultTitle(const QList<GPTProfile>& members);

// None when the text is no invitation sentence; otherwise the roles it names,
// each once, in the order first named. Throws WorkspaceError when a name is
// unknown or not unique, or two names lack a separator.
std::optional<QList<GPTProfile>> invitation(const QString& text, const QList<GPTProfile>& roles);

// A new group chat of members at the front, selected and saved; its id.
// Throws WorkspaceError; a failed save takes back only the new chat.
QCoro::Task<QUuid> createRoleGroup(Workspace& workspace, QList<GPTProfile> members, QString name);
// Adds the roles that are not yet members to the selected group chat and
// posts the request and a notice; creates a group of them when the selection
// is no group chat. A failed save takes back only what this call added.
QCoro::Task<> inviteRoles(Workspace& workspace, QList<GPTProfile> roles, QString message);

}  // namespace RoleGroupLogic
