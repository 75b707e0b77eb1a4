#pragma once

#include "store/Message.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The texts of continuing a cut-off reply: what the model is told, and how
// its answer is joined to the reply so the conversation keeps one reply.
namespace continuationtext {

inline const QString instruction =
    QStringLiteral("续写已经显示的回答。仅输出紧接断点的后续正文，不要重复开头或声称重新执行了操作。");
inline const QString request = QStringLiteral("接着上面中断的回答继续写。");
inline const QString emptyAnswer = QStringLiteral("没有收到续写正文。");
inline const QString failurePrefix = QStringLiteral("续写失败，已保留现有回复。 ");
inline const QString resumeText = QStringLiteral("继续");
inline constexpr qsizetype recentMessages = 20;

// "角色偏好模型 <name> 不可用，请在「编辑角色」更改。"
QString unavailableRoleModel(const QString& model);

// The role's instructions, "\n\n" and the instruction; the instruction alone without them.
QString systemText(const std::optional<QString>& roleInstructions);

// The model's content of one message (its request text or text, with image parts).
using Content = std::function<QJsonValue(const Message&)>;

// The system entry, the last 20 messages (a cut-off message left empty is
// skipped) as user or assistant entries, then the request to go on.
QJsonArray modelMessages(const QString& system, const QList<Message>& messages, const Content& content);

// The reply's text while the continuation streams: none while the answer so
// far only repeats the beginning of old; the answer when it starts with old;
// else old followed by the answer.
std::optional<QString> liveText(const QString& old, const QString& streamed);

// The reply's text after the answer: the answer when it starts with old,
// else old followed by it (no repeat guard here).
QString finalText(const QString& old, const QString& content);

}  // namespace continuationtext
