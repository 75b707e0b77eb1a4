#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The two places of the main window a sticker can sit in.
enum class SkinSlot { sidebar, composer };
enum class StickerDirection { left, right, up, down };

namespace skinslot {
const QList<SkinSlot>& allCases();
QString rawValue(SkinSlot slot);
std::optional<SkinSlot> fromRawValue(const QString& raw);
// How replies name the place.
QString place(SkinSlot slot);
}  // namespace skinslot

namespace stickerdirection {
QString rawValue(StickerDirection direction);
std::optional<StickerDirection> fromRawValue(const QString& raw);
// "左", "右", "上", "下".
QString label(StickerDirection direction);
}  // namespace stickerdirection

// How far a sticker sits from its default place, in points (y grows downward).
struct StickerOffset {
    qint64 x = 0;
    qint64 y = 0;

    bool operator==(const StickerOffset&) const = default;
    QJsonObject toJson() const;
    static StickerOffset fromJson(const QJsonObject& object);
};

// A move by a distance in a direction, or taking the sticker away. Stored as
// an object with exactly one key, "move" ({"_0": direction, "_1": distance})
// or "remove" ({}).
struct StickerAdjustment {
    enum class Kind { move, remove };
    Kind kind = Kind::remove;
    StickerDirection direction = StickerDirection::left;
    qint64 distance = 0;

    static StickerAdjustment move(StickerDirection direction, qint64 distance);
    static StickerAdjustment remove();

    bool operator==(const StickerAdjustment& other) const;
    QJsonObject toJson() const;
    static StickerAdjustment fromJson(const QJsonObject& object);
    static inline const QString keyCountError = QStringLiteral("Invalid number of keys found, expected one.");
};

// The user's edits of one skin, kept in the history under the skin's id.
struct SkinChanges {
    std::optional<QString> sidebar;   // sticker names
    std::optional<QString> composer;
    std::optional<double> wallpaperOpacity;
    std::optional<StickerOffset> sidebarOffset;
    std::optional<StickerOffset> composerOffset;

    std::optional<QString> sticker(SkinSlot slot) const { return slot == SkinSlot::sidebar ? sidebar : composer; }
    std::optional<StickerOffset> offset(SkinSlot slot) const
    {
        return slot == SkinSlot::sidebar ? sidebarOffset : composerOffset;
    }

    bool operator==(const SkinChanges&) const = default;
    QJsonObject toJson() const;
    static SkinChanges fromJson(const QJsonObject& object);
};

// The sticker a conversation is working on, so "它" can refer to it later.
struct SkinStickerFocus {
    QString skin;
    SkinSlot slot = SkinSlot::sidebar;
    QString name;

    bool operator==(const SkinStickerFocus&) const = default;
    QJsonObject toJson() const;
    static SkinStickerFocus fromJson(const QJsonObject& object);
};

// A move that waits for the user's answer.
struct PendingStickerMove {
    QString skin;
    std::optional<QString> name;
    StickerDirection direction = StickerDirection::left;
    qint64 distance = 0;

    bool operator==(const PendingStickerMove&) const = default;
    QJsonObject toJson() const;
    static PendingStickerMove fromJson(const QJsonObject& object);
};

// An edit that waits for the user's answer.
struct PendingStickerEdit {
    QString skin;
    std::optional<QString> name;
    StickerAdjustment adjustment;

    bool operator==(const PendingStickerEdit&) const = default;
    QJsonObject toJson() const;
    static PendingStickerEdit fromJson(const QJsonObject& object);
};
