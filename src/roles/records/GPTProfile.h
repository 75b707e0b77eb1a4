#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The model a role prefers: a connection by id and one model id of it. Stored
// as chosen; whether it can be used is decided afresh on every turn.
struct RoleModelPreference {
    QUuid connectionID;
    QString model;

    QJsonObject toJson() const;
    // Throws JsonDecodeError when a key is missing or of the wrong kind.
    static RoleModelPreference fromJson(const QJsonObject& object);

    bool operator==(const RoleModelPreference&) const = default;
};

size_t qHash(const RoleModelPreference& preference, size_t seed = 0) noexcept;

// A custom assistant ("role"): instructions with a one-line summary and an
// optional preferred model. Chats hold copies of the roles they talk to.
struct GPTProfile {
    QUuid id;
    QString name;
    QString summary;
    QString instructions;
    std::optional<RoleModelPreference> preferredModel;

    // A fresh random id, empty texts, no preference.
    static GPTProfile make();
    // The two built-in roles, in their fixed order and with their fixed ids.
    static const QList<GPTProfile>& starterRoles();
    static bool isStarter(const QUuid& id);

    // The three texts trimmed of white space and line breaks.
    GPTProfile cleaned() const;
    // The role's block of the system prompt for a turn on model.
    QString identityInstructions(const QString& model) const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError: "id", "name", "summary" and "instructions" are
    // required; "preferredModel" may be absent or null.
    static GPTProfile fromJson(const QJsonObject& object);

    bool operator==(const GPTProfile&) const = default;
};

namespace roleidentity {

// The developer the identity texts name; the app's own identity text uses it too.
inline const QString developerName = QStringLiteral("Tamsel 团队");

// text between two straight double quotes, escaped as a string literal.
QString debugQuoted(const QString& text);

}  // namespace roleidentity
