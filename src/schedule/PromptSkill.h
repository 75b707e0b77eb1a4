#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

// A saved instruction the user puts into the composer by hand.
struct PromptSkill {
    QUuid id = QUuid::createUuid();
    QString title;
    QString prompt;

    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static PromptSkill fromJson(const QJsonObject& object);

    bool operator==(const PromptSkill&) const = default;
};
