#pragma once

#include "store/Message.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// A roster of role names, and whether it joins the current group chat.
// Messages carry it as "roleBatch".
struct RoleBatch {
    QStringList names;
    bool join = false;

    // The names trimmed and de-duplicated by name key, first one kept.
    // Throws WorkspaceError (incompleteRoster) for an empty list, an empty
    // name or a name holding a line break.
    static RoleBatch make(const QStringList& names, bool join);

    QJsonObject toJson() const;
    // Both keys required; throws JsonDecodeError.
    static RoleBatch fromJson(const QJsonObject& object);
    bool operator==(const RoleBatch&) const = default;

    // The name with white space and line breaks removed, lower-cased.
    static QString key(const QString& name);
};

inline const QString incompleteRoster = QStringLiteral("角色名单不完整，未修改机器人或群成员。");

// A batch role command read from a chat message.
struct BatchCommand {
    enum class Kind { perform, plan, cancel, needNames };
    Kind kind = Kind::plan;
    RoleBatch batch;  // for perform

    bool operator==(const BatchCommand&) const = default;

    // The command of a message given the messages before it (oldest first)
    // and whether the chat is a group chat; none for ordinary chat.
    static std::optional<BatchCommand> command(const QString& text, const QList<Message>& prior, bool inGroup);

    // Every white space and line break removed, punctuation trimmed from both ends.
    static QString normalized(const QString& text);
    // A short follow-up insisting on the earlier roster or pulling it into the group.
    static bool correction(const QString& text);
    static bool negative(const QString& normalizedText);
    static bool affirmative(const QString& normalizedText);
    static bool join(const QString& text);
    // The examples listed by an older message that asked for a role description.
    static std::optional<RoleBatch> legacy(const Message& message, const Message* origin);

    QJsonObject toJson() const;
    static BatchCommand fromJson(const QJsonObject& object);
};
