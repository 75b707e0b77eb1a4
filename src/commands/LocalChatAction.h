#pragma once

#include "commands/LocalClockQuestion.h"
#include "projects/ProjectAction.h"
#include "skins/SkinChanges.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// A turn text that is answered on this computer without a model.
struct LocalChatAction {
    enum class Kind {
        selectSkin,
        placeSticker,
        adjustSticker,
        project,
        wallpaper,
        clock,
        help,
        mcpStatus,
        mcpCheck,
        modelStatus,
        skinStatus,
        listSkins,
        taskProgress,
        projectOverview,
    };

    Kind kind = Kind::help;
    QString skinName;                 // selectSkin
    std::optional<SkinSlot> slot;     // placeSticker, adjustSticker; none: the text named no slot
    bool marked = false;              // refers to a red frame on an attached screenshot
    std::optional<QString> sticker;   // placeSticker (always set), adjustSticker (none: no particular one)
    StickerAdjustment adjustment;     // adjustSticker
    ProjectAction projectAction = ProjectAction::build;
    double opacity = 1;               // wallpaper, 0...1
    LocalClockQuestion clock;

    static LocalChatAction simple(Kind kind);
    static LocalChatAction place(std::optional<SkinSlot> slot, bool marked, const QString& name);
    static LocalChatAction adjust(std::optional<QString> name, std::optional<SkinSlot> slot,
                                  StickerAdjustment adjustment, bool marked);

    bool operator==(const LocalChatAction&) const = default;
    // The form the turn classifier carries between its stages.
    QJsonObject toJson() const;
    static std::optional<LocalChatAction> fromJson(const QJsonObject& object);

    // skinNames: titles of the skins on offer; stickerInContext: the previous
    // message carries a sticker focus. Pure; never fails.
    static std::optional<LocalChatAction> parse(const QString& text, const QStringList& skinNames,
                                                bool stickerInContext);
};
