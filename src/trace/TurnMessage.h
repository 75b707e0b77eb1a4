#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The sticker a reply left the user editing, as the continuity note names it.
struct TurnStickerFocus {
    enum class Slot { composer, sidebar };
    Slot slot = Slot::composer;
    // The sticker's own name when it is the one built-in sticker that is named
    // by itself; empty for every other sticker ("贴纸").
    QString ownLabel;
};

// What the turn heuristics and the resume logic read of one chat message. The
// store builds it from its Message record; nothing here writes back.
struct TurnMessage {
    QUuid id;
    bool fromUser = false;
    QString text;
    // The text the user typed, without the attachment list and attached text.
    QString editableText;
    std::optional<QString> requestText;
    qsizetype imageCount = 0;
    std::optional<qint64> version;  // absent counts as 1
    bool interrupted = false;
    std::optional<QUuid> runID;
    std::optional<TurnStickerFocus> stickerFocus;
    bool createdRole = false;
    bool createdGroup = false;

    bool hasImages() const { return imageCount > 0; }
    qint64 versionOrOne() const { return version.value_or(1); }
    // Whether the request text carries an attached-text block after the typed text.
    bool hasAttachedTextBlock() const;
};

using TurnMessages = QList<TurnMessage>;
