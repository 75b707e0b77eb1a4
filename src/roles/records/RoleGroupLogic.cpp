/*
 * Turns a model's reply into JSON in two steps: answerText() takes out the text and strips a code
 * fence, then answerJson() parses it. The decode() templates build on answerJson().
 */
#include "roles/records/RoleGroupLogic.h"

#include "base/Text.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace RoleGroupLogic {

QString answerText(const QJsonObject& reply)
{
    const QJsonValue content = reply.value(QStringLiteral("content"));
    QString text = text::trimmed(content.isString() ? content.toString() : QString());
    const QString fence = QStringLiteral("```");
    if (text.startsWith(fence) && text.endsWith(fence)) {
        // The whole first line goes, so a language tag after the fence goes with it:
        // "```json\n{}\n```" becomes "{}\n", and the parser ignores the line feed left over.
        const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'));
        if (lineFeed >= 0) {
            const QString rest = text.mid(lineFeed + 1);
            text = rest.size() < 3 ? QString() : rest.left(rest.size() - 3);
        }
    }
    return text;
}

QJsonValue answerJson(const QJsonObject& reply)
{
    const QByteArray bytes = answerText(reply).toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        throw WorkspaceError(incompleteAnswer);
    if (document.isObject())
        return document.object();
    // A valid document that is no object is an array here; whether that shape fits is for the
    // caller's decoder to say.
    return document.array();
}

}  // namespace RoleGroupLogic
