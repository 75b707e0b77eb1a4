/*
 * Holds the stored forms of sticker places, directions, offsets and edits, with the JSON reading
 * and writing for each. Enums are stored as words through rawValue and read back through
 * fromRawValue; the require helpers turn an unknown word into a JsonDecodeError that names the
 * key. Larger records build on smaller ones: PendingStickerEdit nests a StickerAdjustment, and
 * SkinChanges nests StickerOffset. The same key names appear in a toJson and its fromJson, so they
 * must change together.
 */
#include "skins/SkinChanges.h"

#include "base/Json.h"

namespace skinslot {

// fromRawValue searches this list, so a slot left out of it could be written but not read back.
const QList<SkinSlot>& allCases()
{
    static const QList<SkinSlot> cases{SkinSlot::sidebar, SkinSlot::composer};
    return cases;
}

QString rawValue(SkinSlot slot)
{
    // Anything but sidebar becomes "composer", so a further slot needs its own branch here and in
    // place. These words are in stored data; changing one makes older records fail to decode.
    return slot == SkinSlot::sidebar ? QStringLiteral("sidebar") : QStringLiteral("composer");
}

// The match is exact and case-sensitive: "Sidebar" gives nothing.
std::optional<SkinSlot> fromRawValue(const QString& raw)
{
    for (SkinSlot slot : allCases())
        if (rawValue(slot) == raw)
            return slot;
    return std::nullopt;
}

QString place(SkinSlot slot)
{
    return slot == SkinSlot::sidebar ? QStringLiteral("侧栏顶部") : QStringLiteral("输入框右上角");
}

}  // namespace skinslot

namespace stickerdirection {

namespace {
// The directions that fromRawValue can recognise; a new one must be added here as well as to the
// switches.
constexpr StickerDirection directions[] = {StickerDirection::left, StickerDirection::right, StickerDirection::up,
                                           StickerDirection::down};
}

QString rawValue(StickerDirection direction)
{
    switch (direction) {
    case StickerDirection::left: return QStringLiteral("left");
    case StickerDirection::right: return QStringLiteral("right");
    case StickerDirection::up: return QStringLiteral("up");
    case StickerDirection::down: return QStringLiteral("down");
    }
    // Reached only for a value outside the enum; the empty text matches no direction when read
    // back.
    return {};
}

std::optional<StickerDirection> fromRawValue(const QString& raw)
{
    for (StickerDirection direction : directions)
        if (rawValue(direction) == raw)
            return direction;
    return std::nullopt;
}

QString label(StickerDirection direction)
{
    switch (direction) {
    case StickerDirection::left: return QStringLiteral("左");
    case StickerDirection::right: return QStringLiteral("右");
    case StickerDirection::up: return QStringLiteral("上");
    case StickerDirection::down: return QStringLiteral("下");
    }
    return {};
}

}  // namespace stickerdirection

namespace {

// Separates two failures: a missing or mistyped value fails in requireString, while a string that
// is no slot fails here with the word in the message.
SkinSlot requireSlot(const QJsonObject& o, const QString& key)
{
    const QString raw = json::requireString(o, key);
    const auto slot = skinslot::fromRawValue(raw);
    if (!slot)
        throw JsonDecodeError(QStringLiteral("not a sticker slot: ") + raw, key);
    return *slot;
}

StickerDirection requireDirection(const QJsonObject& o, const QString& key)
{
    const QString raw = json::requireString(o, key);
    const auto direction = stickerdirection::fromRawValue(raw);
    if (!direction)
        throw JsonDecodeError(QStringLiteral("not a direction: ") + raw, key);
    return *direction;
}

// An absent offset is allowed, but one that is present must be complete: an object with x and no y
// throws instead of counting as no offset.
std::optional<StickerOffset> optOffset(const QJsonObject& o, const QString& key)
{
    const auto object = json::optObject(o, key);
    if (!object)
        return std::nullopt;
    return json::within(key, [&] { return StickerOffset::fromJson(*object); });
}

// Leaves the key out when there is no offset. An offset of (0, 0) is still written, so it stays
// distinct from none after a reload.
void putOffset(QJsonObject& o, const QString& key, const std::optional<StickerOffset>& offset)
{
    if (offset)
        o.insert(key, offset->toJson());
}

}  // namespace

QJsonObject StickerOffset::toJson() const
{
    return QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

StickerOffset StickerOffset::fromJson(const QJsonObject& o)
{
    // Braced initialisers run left to right, so x is checked before y, and their order must follow
    // the fields of the struct.
    return StickerOffset{json::requireInt(o, QStringLiteral("x")), json::requireInt(o, QStringLiteral("y"))};
}

// The distance is stored as given, with no check on its sign or size.
StickerAdjustment StickerAdjustment::move(StickerDirection direction, qint64 distance)
{
    return StickerAdjustment{Kind::move, direction, distance};
}

StickerAdjustment StickerAdjustment::remove()
{
    // The default member values already describe a removal, so changing the default of kind would
    // change what this returns.
    return StickerAdjustment{};
}

bool StickerAdjustment::operator==(const StickerAdjustment& other) const
{
    if (kind != other.kind)
        return false;
    // Direction and distance mean nothing for a removal, so two removals are equal whatever those
    // fields hold; a defaulted comparison would tell them apart.
    return kind == Kind::remove || (direction == other.direction && distance == other.distance);
}

QJsonObject StickerAdjustment::toJson() const
{
    if (kind == Kind::remove)
        return QJsonObject{{QStringLiteral("remove"), QJsonObject{}}};
    // The direction goes under "_0" and the distance under "_1": moving up by 12 is stored as
    // {"move": {"_0": "up", "_1": 12}}.
    return QJsonObject{{QStringLiteral("move"), QJsonObject{{QStringLiteral("_0"), stickerdirection::rawValue(direction)},
                                                            {QStringLiteral("_1"), distance}}}};
}

StickerAdjustment StickerAdjustment::fromJson(const QJsonObject& o)
{
    // Checked first, so an empty object, or one holding both "move" and "remove", is refused
    // before either key is looked at.
    if (o.size() != 1)
        throw JsonDecodeError(keyCountError);
    if (o.contains(QStringLiteral("remove"))) {
        // Called only for its check that the value is an object; the result is dropped, and keys
        // inside it are ignored.
        json::requireObject(o, QStringLiteral("remove"));
        return remove();
    }
    // A lone key other than "remove" ends up here, so an unknown kind is reported as a missing
    // "move".
    const QJsonObject move = json::requireObject(o, QStringLiteral("move"));
    return json::within(QStringLiteral("move"), [&] {
        return StickerAdjustment::move(requireDirection(move, QStringLiteral("_0")),
                                       json::requireInt(move, QStringLiteral("_1")));
    });
}

// Only the edits that were made are stored, so an offset that is not set stays unset when read
// back and is not turned into zero.
QJsonObject SkinChanges::toJson() const
{
    QJsonObject o;
    json::putOpt(o, QStringLiteral("sidebar"), sidebar);
    json::putOpt(o, QStringLiteral("composer"), composer);
    json::putOpt(o, QStringLiteral("wallpaperOpacity"), wallpaperOpacity);
    putOffset(o, QStringLiteral("sidebarOffset"), sidebarOffset);
    putOffset(o, QStringLiteral("composerOffset"), composerOffset);
    return o;
}

SkinChanges SkinChanges::fromJson(const QJsonObject& o)
{
    // Every field is read as optional, so a record with only some edits decodes, and the rest stay
    // unset.
    SkinChanges changes;
    changes.sidebar = json::optString(o, QStringLiteral("sidebar"));
    changes.composer = json::optString(o, QStringLiteral("composer"));
    changes.wallpaperOpacity = json::optDouble(o, QStringLiteral("wallpaperOpacity"));
    changes.sidebarOffset = optOffset(o, QStringLiteral("sidebarOffset"));
    changes.composerOffset = optOffset(o, QStringLiteral("composerOffset"));
    return changes;
}

QJsonObject SkinStickerFocus::toJson() const
{
    return QJsonObject{{QStringLiteral("skin"), skin},
                       {QStringLiteral("slot"), skinslot::rawValue(slot)},
                       {QStringLiteral("name"), name}};
}

SkinStickerFocus SkinStickerFocus::fromJson(const QJsonObject& o)
{
    // The values fill the struct by position, so the order skin, slot, name must match its
    // declaration.
    return SkinStickerFocus{json::requireString(o, QStringLiteral("skin")), requireSlot(o, QStringLiteral("slot")),
                            json::requireString(o, QStringLiteral("name"))};
}

// Direction and distance sit directly in this object, unlike in PendingStickerEdit, where they are
// nested under "adjustment"; the two forms cannot be read as each other.
QJsonObject PendingStickerMove::toJson() const
{
    QJsonObject o{{QStringLiteral("skin"), skin},
                  {QStringLiteral("direction"), stickerdirection::rawValue(direction)},
                  {QStringLiteral("distance"), distance}};
    json::putOpt(o, QStringLiteral("name"), name);
    return o;
}

// Only the name may be absent; skin, direction and distance are required.
PendingStickerMove PendingStickerMove::fromJson(const QJsonObject& o)
{
    PendingStickerMove move;
    move.skin = json::requireString(o, QStringLiteral("skin"));
    move.name = json::optString(o, QStringLiteral("name"));
    move.direction = requireDirection(o, QStringLiteral("direction"));
    move.distance = json::requireInt(o, QStringLiteral("distance"));
    return move;
}

QJsonObject PendingStickerEdit::toJson() const
{
    QJsonObject o{{QStringLiteral("skin"), skin}, {QStringLiteral("adjustment"), adjustment.toJson()}};
    json::putOpt(o, QStringLiteral("name"), name);
    return o;
}

PendingStickerEdit PendingStickerEdit::fromJson(const QJsonObject& o)
{
    PendingStickerEdit edit;
    edit.skin = json::requireString(o, QStringLiteral("skin"));
    edit.name = json::optString(o, QStringLiteral("name"));
    const QJsonObject adjustment = json::requireObject(o, QStringLiteral("adjustment"));
    // StickerAdjustment::fromJson applies its one-key rule here too, so an edit with an empty
    // "adjustment" object throws and is not taken as a removal, although that is the default of
    // the field.
    edit.adjustment =
        json::within(QStringLiteral("adjustment"), [&] { return StickerAdjustment::fromJson(adjustment); });
    return edit;
}
