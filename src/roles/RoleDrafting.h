#pragma once

#include "base/CancellationToken.h"
#include "provider/ModelChoice.h"
#include "roles/records/GPTProfile.h"

#include <QCoroTask>
#include <QString>

class Workspace;

// A role drafted by a model from a short description: one request with a
// fixed system prompt, decoded strictly. Nothing is stored.
namespace roledrafting {

inline const QString systemPrompt = QStringLiteral(
    "角色草稿设计。根据用户描述设计一个 AI 工作伙伴，描述其具体职责、说话风格、接单范围和交付内容，不能承诺额外权限。"
    "仅输出 JSON 对象，字符串字段 name、summary、instructions。使用用户的语言。");
inline const QString incompleteDraft = QStringLiteral("角色草稿缺少名称或设定，请重试。");
inline const QString noModelChosen = QStringLiteral("请先在「模型与连接」选择模型，也可以手动填写角色。");

// A fresh id, the trimmed texts and no preferred model. Throws the key
// store's and the model client's errors unchanged, WorkspaceError for an
// answer of the wrong shape or a blank name or instructions, Cancelled.
QCoro::Task<GPTProfile> generateRole(Workspace& workspace, QString description, ModelChoice choice,
                                     CancellationToken token = CancellationToken::none());
// The same on the workspace's current model choice; fails at once without one.
QCoro::Task<GPTProfile> generateRole(Workspace& workspace, QString description,
                                     CancellationToken token = CancellationToken::none());

// The decoding step alone: the reply of the model turn as a draft.
GPTProfile draftFrom(const QJsonObject& reply);

}  // namespace roledrafting
