/*
 * Builds the messages that ask a model to go on with a cut-off reply, and joins its answer to the
 * text already shown. Inline thinking is split off before joining, both while the answer streams
 * and at its end.
 */
#include "turns/continuation/ContinuationText.h"

#include "trace/InlineThinkParser.h"

#include <QJsonObject>

namespace continuationtext {

namespace {

// A model may repeat the whole reply or send only the rest: with old "abc", both "abcdef" and
// "def" give "abcdef".
QString joined(const QString& old, const QString& answer)
{
    return answer.startsWith(old) ? answer : old + answer;
}

}  // namespace

QString unavailableRoleModel(const QString& model)
{
    return QStringLiteral("角色偏好模型 ") + model + QStringLiteral(" 不可用，请在「编辑角色」更改。");
}

QString systemText(const std::optional<QString>& roleInstructions)
{
    if (!roleInstructions)
        return instruction;
    return *roleInstructions + QStringLiteral("\n\n") + instruction;
}

QJsonArray modelMessages(const QString& system, const QList<Message>& messages, const Content& content)
{
    QJsonArray list;
    list.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}});
    // With 25 messages the first one sent is index 5, with 7 it is index 0. Messages skipped below
    // still count towards the 20.
    const qsizetype first = std::max<qsizetype>(0, messages.size() - recentMessages);
    for (qsizetype i = first; i < messages.size(); ++i) {
        const Message& message = messages.at(i);
        if ((message.interrupted.value_or(false) && message.text.isEmpty()) || message.localNotice.value_or(false))
            continue;
        const QString role = message.fromUser ? QStringLiteral("user") : QStringLiteral("assistant");
        list.append(QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content(message)}});
    }
    list.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), request}});
    return list;
}

std::optional<QString> liveText(const QString& old, const QString& streamed)
{
    const QString answer = InlineThinkParser::split(streamed).answer;
    // With old "abc", a streamed "ab" changes nothing yet, since joining it would briefly show
    // "abcab". An empty answer passes and leaves old as it is.
    if (!answer.isEmpty() && old.startsWith(answer))
        return std::nullopt;
    return joined(old, answer);
}

QString finalText(const QString& old, const QString& content)
{
    return joined(old, InlineThinkParser::split(content).answer);
}

}  // namespace continuationtext
