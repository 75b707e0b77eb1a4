#pragma once

#include "base/CancellationToken.h"
#include "provider/ModelChoice.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// A role asked for in plain words: a cheap local test and one model request
// for a small JSON decision, with up to four earlier messages as reference.
namespace ChatRoleCreation {

inline const QString activity = QStringLiteral("正在处理角色请求…");
inline const QString defaultQuestion = QStringLiteral("你想让这个角色负责什么？");

// What the rules read of an earlier message.
struct Prior {
    bool fromUser = false;
    QString text;
    bool awaitsRoleDescription = false;
    bool operator==(const Prior&) const = default;
};

// The model's answer.
struct Result {
    enum class Action { create, chat, clarify };
    Action action = Action::chat;
    std::optional<QString> name;
    std::optional<QString> summary;
    std::optional<QString> instructions;
    std::optional<QString> question;

    static Result fromJson(const QJsonObject& object);
};

// previous: the conversation before the message, oldest first.
bool isCandidate(const QString& message, const QList<Prior>& previous);
QString rolePrompt();
// The compact JSON array of the last four earlier messages.
QString referenceMaterial(const QList<Prior>& previous);
// The three messages of the request; request is a text or a list of content parts.
QJsonArray messages(const QJsonValue& request, const QList<Prior>& previous);
QCoro::Task<Result> resolve(QJsonValue request, QList<Prior> previous, ModelChoice model, QString key,
                            CancellationToken token = CancellationToken::none());

}  // namespace ChatRoleCreation
