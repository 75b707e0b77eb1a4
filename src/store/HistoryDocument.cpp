#include "store/HistoryDocument.h"

#include "store/HistoryJsonWriter.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace historydocument {

QByteArray encode(const History& history)
{
    return historyjsonwriter::encode(history);
}

History decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        throw JsonDecodeError(QStringLiteral("expected an object at the top"));
    return History::fromJson(document.object());
}

}  // namespace historydocument
