#pragma once

#include "roles/records/GPTProfile.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>
#include <optional>

class Workspace;

namespace rolecreation {

inline const QString incompleteRole = QStringLiteral("生成的角色缺少名称或设定，未保存。");
inline const QString conversationGone = QStringLiteral("原对话已移除，未创建角色。");
inline const QString saveFailed = QStringLiteral("角色创建结果未能保存，请重试。");

// Saves a model-made role at the end of the saved roles, unless a listed role
// already has its name (compared case-insensitively in the user's locale),
// and answers in the conversation with the role's id as createdRoleID,
// stamped with runID. The role is stored trimmed; a blank name or
// instructions is refused. When the save fails, only this call's role and
// reply are taken back and WorkspaceError is thrown. Returns the reply.
QCoro::Task<QString> finishRoleCreation(Workspace& workspace, GPTProfile role, QUuid conversation,
                                        std::optional<QUuid> runID);

}  // namespace rolecreation
