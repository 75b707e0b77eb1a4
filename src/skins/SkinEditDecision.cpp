/*
 * Turns a JSON object that describes one skin edit into a checked decision, then carries that
 * decision out on a SkinChanges value. Decoding checks only the vocabulary: action, slot and
 * direction must be known words. Whether the fields suit the action is tested when the decision is
 * applied, since each action needs different ones. Applying returns the sentence to show, or
 * throws a WorkspaceError that carries one, and it throws before it has written anything to the
 * changes.
 */
#include "base/Errors.h"
#include "base/Json.h"
#include "skins/ChatSkinEdit.h"
#include "skins/ThemedSkin.h"

#include <cmath>

namespace {

// Four of these texts tell the user that the skin is unchanged, so the checks that throw them must
// stay ahead of the first write to the changes.
const QString noSlot = QStringLiteral("请指定放在侧栏还是输入框。当前皮肤没有改动。");
const QString noSticker = QStringLiteral("没有找到可用的贴纸素材，当前皮肤没有改动。");
const QString nothingToMove = QStringLiteral("没有找到要移动的贴纸，当前皮肤没有改动。");
const QString badDistance = QStringLiteral("移动距离无效，当前皮肤没有改动。");
const QString noWallpaper = QStringLiteral("当前皮肤没有可调整的背景图，或透明度无效。");
const QString nothingToApply = QStringLiteral("没有可应用的皮肤修改。");

// Returns a reference to the field itself, so the same call serves for reading, setting and
// resetting. Any slot other than the sidebar is taken as the composer.
std::optional<QString>& stickerOf(SkinChanges& changes, SkinSlot slot)
{
    return slot == SkinSlot::sidebar ? changes.sidebar : changes.composer;
}

// Pairs with stickerOf: the offset belongs to the sticker in the same slot, so code that swaps or
// removes the sticker has to reset this too.
std::optional<StickerOffset>& offsetOf(SkinChanges& changes, SkinSlot slot)
{
    return slot == SkinSlot::sidebar ? changes.sidebarOffset : changes.composerOffset;
}

// Only the themed sticker has a spoken name; any other sticker is shown by its stored text.
QString fullName(const QString& sticker)
{
    return sticker == themedskin::stickerID ? themedskin::stickerFullName : sticker;
}

QString shortName(const QString& sticker)
{
    return sticker == themedskin::stickerID ? themedskin::stickerShortName : sticker;
}

}  // namespace

SkinEditDecision SkinEditDecision::fromJson(const QJsonObject& o)
{
    // The position in this list is cast straight to Action below, so the order must match the
    // enum's declaration. A new action has to be added at the same place in both.
    static const QStringList actions{QStringLiteral("place"),   QStringLiteral("remove"),  QStringLiteral("move"),
                                     QStringLiteral("opacity"), QStringLiteral("clarify"), QStringLiteral("chat")};
    SkinEditDecision decision;
    const qsizetype action = actions.indexOf(json::requireString(o, QStringLiteral("action")));
    if (action < 0)
        throw JsonDecodeError(QStringLiteral("unknown action"), QStringLiteral("action"));
    decision.action = Action(action);
    // An absent slot is accepted and left empty, while a slot that is present but unknown is an
    // error. Direction is treated the same way further down.
    if (const std::optional<QString> slot = json::optString(o, QStringLiteral("slot"))) {
        decision.slot = skinslot::fromRawValue(*slot);
        if (!decision.slot)
            throw JsonDecodeError(QStringLiteral("unknown slot"), QStringLiteral("slot"));
    }
    decision.sticker = json::optString(o, QStringLiteral("sticker"));
    decision.value = json::optDouble(o, QStringLiteral("value"));
    decision.question = json::optString(o, QStringLiteral("question"));
    if (const std::optional<QString> direction = json::optString(o, QStringLiteral("direction"))) {
        decision.direction = stickerdirection::fromRawValue(*direction);
        if (!decision.direction)
            throw JsonDecodeError(QStringLiteral("unknown direction"), QStringLiteral("direction"));
    }
    decision.distance = json::optInt(o, QStringLiteral("distance"));
    return decision;
}

QString SkinEditDecision::apply(SkinChanges& changes, const AppSkin& skin) const
{
    const QString title = skin.title();
    switch (action) {
    case Action::place: {
        if (!slot)
            throw WorkspaceError(noSlot);
        if (!sticker || !ChatSkinEdit::isSticker(*sticker))
            throw WorkspaceError(noSticker);
        // A different sticker starts from the default position, while placing the same one again
        // keeps the offset the user has already moved it to. The comparison has to come before the
        // assignment, which would make both sides equal.
        if (stickerOf(changes, *slot) != sticker)
            offsetOf(changes, *slot).reset();
        stickerOf(changes, *slot) = *sticker;
        return QStringLiteral("已在「") + title + QStringLiteral("」的") + skinslot::place(*slot) + QStringLiteral("放上")
            + fullName(*sticker) + QStringLiteral("，其他位置保持原样。");
    }
    case Action::remove: {
        if (!slot)
            throw WorkspaceError(noSlot);
        const std::optional<QString> held = stickerOf(changes, *slot);
        // A named sticker must be the one in the slot. A mismatch or an empty slot is answered
        // with a plain sentence rather than an error, and nothing changes.
        if (!held || (sticker && *sticker != *held))
            return QStringLiteral("这个位置没有找到要移除的自定义贴纸。");
        stickerOf(changes, *slot).reset();
        offsetOf(changes, *slot).reset();
        return QStringLiteral("已移除「") + title + QStringLiteral("」") + skinslot::place(*slot)
            + QStringLiteral("的自定义贴纸。");
    }
    case Action::move: {
        // Without a slot nothing counts as held, so the check below also covers a missing slot and
        // never dereferences it.
        const std::optional<QString> held = slot ? stickerOf(changes, *slot) : std::nullopt;
        if (!held || (sticker && *sticker != *held) || !direction)
            throw WorkspaceError(nothingToMove);
        // The step is 8 when no distance is given. The range check keeps out zero and negative
        // steps, which would stand still or go against the stated direction.
        const qint64 d = distance.value_or(8);
        if (d < 1 || d > 1000)
            throw WorkspaceError(badDistance);
        const StickerOffset from = offsetOf(changes, *slot).value_or(StickerOffset{});
        StickerOffset to = from;
        // Each direction changes one axis and stops at that side's limit. The right limit depends
        // on the slot: 44 in the sidebar, 16 in the composer. From x = 10 in the composer, a step
        // of 8 to the right aims at 18 and ends at 16.
        switch (*direction) {
        case StickerDirection::left: to.x = std::max(from.x - d, qint64(-44)); break;
        case StickerDirection::right: to.x = std::min(from.x + d, qint64(*slot == SkinSlot::sidebar ? 44 : 16)); break;
        case StickerDirection::up: to.y = std::max(from.y - d, qint64(-24)); break;
        case StickerDirection::down: to.y = std::min(from.y + d, qint64(24)); break;
        }
        // The distance actually covered, not the one asked for: the move from 10 to 16 reports 6.
        // Only one axis differs, so the sum is that axis's change.
        const qint64 moved = std::abs(to.x - from.x) + std::abs(to.y - from.y);
        if (moved == 0)
            return QStringLiteral("「") + title + QStringLiteral("」的") + shortName(*held)
                + QStringLiteral("已经到达这个位置的边缘，没有继续移动。");
        offsetOf(changes, *slot) = to;
        return QStringLiteral("已把「") + title + QStringLiteral("」") + skinslot::place(*slot) + QStringLiteral("的")
            + shortName(*held) + QStringLiteral("向") + stickerdirection::label(*direction) + QStringLiteral("挪了 ")
            + QString::number(moved) + QStringLiteral(" 点。");
    }
    case Action::opacity: {
        // A plain skin is refused along with a missing, non-finite or out-of-range value. Both
        // ends are allowed, so 0 and 1 are valid opacities.
        if (skin.isPlain() || !value || !std::isfinite(*value) || *value < 0 || *value > 1)
            throw WorkspaceError(noWallpaper);
        // The exact value is kept; only the sentence rounds it, so 0.356 is stored as it is and
        // shown as 36%.
        changes.wallpaperOpacity = *value;
        return QStringLiteral("已将「") + title + QStringLiteral("」的背景图不透明度调为 ")
            + QString::number(qint64(std::round(*value * 100))) + QStringLiteral("%。");
    }
    // These two carry no edit, so they fall out of the switch to the error below.
    case Action::clarify:
    case Action::chat:
        break;
    }
    throw WorkspaceError(nothingToApply);
}
