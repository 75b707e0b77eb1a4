#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// The stored authorization of a browser sign-in. Its JSON form is what the
// keychain item holds: "access" and "expires" (seconds since 2001-01-01 UTC)
// always, the rest only when present.
struct DriveGrant {
    QString access;
    QDateTime expires;
    std::optional<QString> refresh;
    std::optional<QString> clientID;
    std::optional<QString> secret;
    std::optional<QString> broker;
    std::optional<QString> plugin;

    QJsonObject toJson() const;
    QByteArray encoded() const;
    // Throws JsonDecodeError; other keys are ignored.
    static DriveGrant fromJson(const QJsonObject& object);
    static DriveGrant decode(const QByteArray& bytes);

    bool operator==(const DriveGrant&) const = default;
};
