#pragma once

#include "skins/SkinMotif.h"

#include <QJsonObject>
#include <QStringList>
#include <QUuid>
#include <optional>

// A skin a model designed, kept in the history newest first. Colours are
// 0xRRGGBB; the whole colour set derives from the two of them.
struct GeneratedSkin {
    QUuid id;
    QString title;
    QString keywords;  // space-separated search words
    qint64 primary = 0;
    qint64 secondary = 0;
    SkinMotif motif = SkinMotif::abstract;
    std::optional<QString> emblem;        // one emoji
    std::optional<QStringList> stickers;  // up to three emoji; absent differs from empty

    // The upper-case id text the rest of the app names the skin by.
    QString skinID() const;

    bool operator==(const GeneratedSkin&) const = default;
    QJsonObject toJson() const;
    // Strict: every field but emblem and stickers must be present and typed.
    static GeneratedSkin fromJson(const QJsonObject& object);
};

size_t qHash(const GeneratedSkin& skin, size_t seed = 0) noexcept;
