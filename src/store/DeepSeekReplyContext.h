#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

// The reasoning of one reply with the connection and model that produced it,
// kept to be sent back on later turns.
struct DeepSeekReplyContext {
    QUuid connectionID;
    QString model;
    QString reasoning;

    DeepSeekReplyContext() = default;
    DeepSeekReplyContext(QUuid connectionID, QString model, QString reasoning)
        : connectionID(connectionID), model(std::move(model)), reasoning(std::move(reasoning)) {}

    QJsonObject toJson() const;
    static DeepSeekReplyContext fromJson(const QJsonObject& object);

    bool operator==(const DeepSeekReplyContext&) const = default;
};
