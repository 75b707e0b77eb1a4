#pragma once

#include "base/Errors.h"
#include "base/Json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <exception>

// The one decoder of a model's small JSON decision (role drafts, group
// assignments, batch requests, skin designs and edits).
namespace RoleGroupLogic {

inline const QString incompleteAnswer = QStringLiteral("模型返回的格式不完整，请重试。");

// The reply's "content" text (empty when it is no text), trimmed, with a
// surrounding code fence cut away only when the text both begins and ends
// with three grave accents and holds a line feed.
QString answerText(const QJsonObject& reply);

// The answer as parsed JSON; WorkspaceError (incompleteAnswer) when it is none.
QJsonValue answerJson(const QJsonObject& reply);

// The answer decoded by decodeValue (which throws on a value of the wrong
// shape); every failure becomes WorkspaceError (incompleteAnswer).
template <typename Decode>
auto decode(const QJsonObject& reply, Decode decodeValue) -> decltype(decodeValue(QJsonValue()))
{
    const QJsonValue value = answerJson(reply);
    try {
        return decodeValue(value);
    } catch (const JsonDecodeError&) {
        throw WorkspaceError(incompleteAnswer);
    }
}

// The answer as a record of type T, from T::fromJson(QJsonObject).
template <typename T>
T decode(const QJsonObject& reply)
{
    return decode(reply, [](const QJsonValue& value) { return T::fromJson(json::requireObjectValue(value)); });
}

}  // namespace RoleGroupLogic
