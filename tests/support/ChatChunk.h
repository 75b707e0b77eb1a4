#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace testsupport {

// One streamed chat-completions chunk: the choice at index 0 with delta and
// finish_reason (null unless given; left out when undefined), and fields at
// the top level.
inline QByteArray chunk(const QJsonObject& delta, const QJsonValue& finish = QJsonValue(),
                        const QJsonObject& fields = {{QStringLiteral("model"), QStringLiteral("test-model")}})
{
    QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("delta"), delta}};
    if (!finish.isUndefined())
        choice.insert(QStringLiteral("finish_reason"), finish);
    QJsonObject object = fields;
    object.insert(QStringLiteral("choices"), QJsonArray{choice});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace testsupport
