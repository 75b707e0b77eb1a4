#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

// The reference to one stored chat image: its file is named by the upper-case
// id with the format as extension.
struct ChatImageReference {
    enum class Format { png, jpg };

    QUuid id;
    QString name;
    Format format = Format::png;

    QString fileName() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError on a missing key or an unknown format.
    static ChatImageReference fromJson(const QJsonValue& value);

    bool operator==(const ChatImageReference&) const = default;
};
