#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// A note shown in a run's trace where a gateway retry or recovery happened.
struct GatewayRetryNote {
    QString text;
    // Operations of the same speaker that came before the note.
    qint64 afterOperations = 0;
    std::optional<QUuid> speakerID;

    QJsonObject toJson() const;
    static GatewayRetryNote fromJson(const QJsonObject& object);

    bool operator==(const GatewayRetryNote&) const = default;
};
