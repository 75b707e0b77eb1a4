/*
 * Turns a short typed text into one LocalChatAction, or into nothing, and converts actions to and
 * from JSON. Behind a cache, parseText asks the task-progress and clock recognisers first, then
 * normalises the text and tries fixed phrases, sticker removal, sticker movement, skin choice,
 * wallpaper opacity and sticker placement, in that order; the first reading that holds wins.
 * Patterns run through match, and their captured groups are read by number, in places by adjusted
 * or placed, so a pattern and the code reading its groups have to change together.
 */
#include "commands/LocalChatAction.h"

#include "base/IcuRegex.h"
#include "base/LastResult.h"
#include "base/LoweredText.h"
#include "base/Text.h"
#include "skins/ThemedSkin.h"
#include "trace/TaskCheckpoint.h"

#include <QList>
#include <unicode/uchar.h>

namespace {

using Kind = LocalChatAction::Kind;
using Groups = QStringList;

// The whole text must be the first match; groups that took no part are empty.
// Only a match at the start can be that, so no other place is tried.
std::optional<Groups> match(const QString& pattern, const QString& text)
{
    const IcuRegex* regex = IcuRegex::cached(pattern);
    if (!regex)
        return std::nullopt;
    const auto found = regex->matchAtStart(text);
    // The first match is not retried for a longer one, so the order of alternatives in a pattern
    // matters. "一点点" stands before "一点儿?" in the move pattern; the other way round the match would
    // stop one character early and be refused here.
    if (!found || found->start != 0 || found->end != text.size())
        return std::nullopt;
    // Index 0 is the whole text, so indexes from 1 on agree with the numbering of the capturing
    // groups in the pattern.
    Groups groups{text};
    for (const auto& [start, end] : found->groups)
        groups.append(start < 0 ? QString() : text.mid(start, end - start));
    return groups;
}

// An index beyond the list reads as empty, the same as a group that took no part.
QString group(const Groups& groups, int index)
{
    return index < groups.size() ? groups[index] : QString();
}

QString characterName(const QString& prefix)
{
    return prefix + themedskin::stickerShortName;
}

// Prefixed, then the other prefix, then bare.
QStringList characterNames()
{
    return {characterName(themedskin::stickerPrefix), characterName(themedskin::stickerAltPrefix),
            themedskin::stickerShortName};
}

// Describes what a sticker command is about. It has exactly two capturing groups, 1 for the slot
// and 2 for the sticker, and adjusted reads them by those numbers; the move pattern appends its
// own as 3 and 4. Another capturing group in here would shift them all. Every piece is optional,
// so the block also matches nothing, and a bare "删除" gets as far as adjusted, which decides
// whether the target is clear enough.
QString targetBlock()
{
    return QStringLiteral("(?:把|让|将)?") + QStringLiteral("(?:(?:这个)?红(?:色)?框(?:里|内|中)?(?:的)?)?")
        + QStringLiteral("(?:(?:(?:当前|这套|这个)?(?:皮肤|主题)(?:的)?)?(侧栏|侧边栏|输入框)(?:顶部|右上角)?(?:的)?)?")
        + QStringLiteral("(?:刚才的?|刚刚的?)?(?:那个|这个)?") + QStringLiteral("(小?(?:") + themedskin::stickerPrefix
        + QLatin1Char('|') + themedskin::stickerAltPrefix + QStringLiteral(")?") + themedskin::stickerShortName
        + QStringLiteral("|贴纸|它|他|(?=\\p{Emoji_Presentation}|\\p{Extended_Pictographic})\\X)?")
        + QStringLiteral("(?:的?贴纸|图标)?");
}

const QString removalVerb =
    QStringLiteral("(?:先)?(?:去掉|移除|删除|删掉|拿掉|拿走|撤下|撤掉|移走|去除)(?:了|吧)?");
// One capturing group around all alternatives, so each pattern that includes it gains exactly one
// number for the slot.
const QString slotWords =
    QStringLiteral("(侧栏(?:顶部)?|侧边栏(?:顶部)?|输入框(?:右上角)?|这个红框(?:这里)?|红框(?:里|这里)?)");

QString prefixedNames()
{
    return characterName(themedskin::stickerPrefix) + QLatin1Char('|') + characterName(themedskin::stickerAltPrefix);
}

struct Phrases {
    LocalChatAction action;
    QStringList texts;
};

// Compared for equality with the output of normalised, so an entry must be lower case, without
// spaces, without closing marks and without a leading polite phrase, or it can never match.
const QList<Phrases>& fixedPhrases()
{
    auto project = [](ProjectAction action) {
        LocalChatAction result = LocalChatAction::simple(Kind::project);
        result.projectAction = action;
        return result;
    };
    static const QList<Phrases> phrases{
        {LocalChatAction::simple(Kind::help), {"本机能做什么", "有哪些本机指令", "查看本机指令", "/help"}},
        {LocalChatAction::simple(Kind::mcpStatus), {"mcp状态", "查看mcp状态", "列出mcp服务", "有哪些mcp工具", "/mcp"}},
        {LocalChatAction::simple(Kind::mcpCheck),
         {"检查mcp连接", "检查一下mcp连接", "测试mcp连接", "检测mcp连接", "mcp连通性检查", "/mcpcheck"}},
        {LocalChatAction::simple(Kind::projectOverview), {"查看项目概况", "查看当前项目概况", "当前项目概况"}},
        {project(ProjectAction::build), {"构建当前项目", "构建这个项目", "构建项目"}},
        {project(ProjectAction::test), {"测试当前项目", "运行项目测试", "运行当前项目的测试"}},
        {project(ProjectAction::deploy), {"部署当前项目", "部署这个项目"}},
        {LocalChatAction::simple(Kind::modelStatus),
         {"当前模型", "当前用的是什么模型", "现在用的是什么模型", "查看当前模型", "你是什么模型", "你是什么大模型",
          "你用的是什么模型"}},
        {LocalChatAction::simple(Kind::skinStatus), {"当前皮肤", "查看当前皮肤", "现在用的是什么皮肤"}},
        {LocalChatAction::simple(Kind::listSkins), {"皮肤列表", "列出皮肤", "有哪些皮肤", "查看可用皮肤"}},
    };
    return phrases;
}

// Brings a text to the form that the phrases and patterns are written in. "请帮我构建项目！" loses the
// mark at the end, then "请帮我", and leaves "构建项目". The longer "请帮我" has to be tried before "请",
// since only one lead is removed and "帮我构建项目" would otherwise remain.
QString normalised(const QString& text)
{
    static const QString marks = QStringLiteral("。！？!?");
    QString out = text.trimmed();
    qsizetype start = 0;
    qsizetype end = out.size();
    while (start < end && marks.contains(out[start]))
        ++start;
    while (end > start && marks.contains(out[end - 1]))
        --end;
    out = LoweredText::of(out.mid(start, end - start));
    out.remove(QLatin1Char(' '));
    // The first polite lead that starts it, once.
    for (const QStringView lead : {u"麻烦你", u"请帮我", u"帮我", u"请"})
        if (out.startsWith(lead))
            return out.sliced(lead.size());
    return out;
}

// Builds a change to an existing sticker from groups 1 and 2 of targetBlock. The character's name
// in any form becomes its sticker id, an emoji stands for itself, and "贴纸" or a pronoun leaves the
// name open.
std::optional<LocalChatAction> adjusted(const Groups& groups, StickerAdjustment change, const QString& text,
                                          bool stickerInContext)
{
    const bool marked = text.contains(QStringLiteral("红框")) || text.contains(QStringLiteral("红色框"));
    const QString slotText = group(groups, 1);
    std::optional<SkinSlot> slot;
    if (!slotText.isEmpty())
        slot = slotText == QStringLiteral("输入框") ? SkinSlot::composer : SkinSlot::sidebar;
    const QString sticker = group(groups, 2);
    std::optional<QString> name;
    if (sticker.contains(themedskin::stickerShortName)) {
        name = themedskin::stickerID;
    } else if (sticker.isEmpty() || sticker == QStringLiteral("它") || sticker == QStringLiteral("他")) {
        // A pronoun or no sticker word at all says too little by itself. Something else has to
        // point at the sticker: a focus in the previous message, the red frame, or a named slot.
        // Without one, "删除" alone gives no action.
        if (!stickerInContext && !marked && !slot)
            return std::nullopt;
    } else if (sticker != QStringLiteral("贴纸")) {
        name = sticker;
    }
    return LocalChatAction::adjust(name, slot, change, marked);
}

bool isOneEmoji(const QString& text)
{
    if (text.isEmpty() || text::graphemeCount(text) != 1)
        return false;
    // Digits, # and * carry the Unicode Emoji property as well, so ASCII code points are passed
    // over; otherwise "5" would count as an emoji. One such code point above 127 is enough, which
    // admits clusters made of several.
    for (const char32_t point : text.toUcs4())
        if (point > 127 && u_hasBinaryProperty(UChar32(point), UCHAR_EMOJI))
            return true;
    return false;
}

// Finishes the placement and slot-removal patterns. Their \X alternative captures any single
// character, so what is neither the character, the word "贴纸" nor one emoji is refused here. The
// slot stays open when the red frame is named, because only the screenshot can tell which one is
// meant.
std::optional<LocalChatAction> placed(const QString& sticker, const QString& slotText, bool remove)
{
    const bool character = characterNames().contains(sticker);
    if (!character && sticker != QStringLiteral("贴纸") && !isOneEmoji(sticker))
        return std::nullopt;
    const bool marked = slotText.contains(QStringLiteral("红框"));
    std::optional<SkinSlot> slot;
    if (!marked)
        slot = slotText.contains(QStringLiteral("输入框")) ? SkinSlot::composer : SkinSlot::sidebar;
    const QString name = character ? themedskin::stickerID : sticker;
    // "贴纸" names no particular sticker, so a removal with it carries no name.
    if (remove)
        return LocalChatAction::adjust(sticker == QStringLiteral("贴纸") ? std::nullopt : std::optional<QString>(name),
                                       slot, StickerAdjustment::remove(), marked);
    return LocalChatAction::place(slot, marked, name);
}

QString stripped(const QString& name)
{
    QString out = name.toLower();
    out.remove(QLatin1Char(' '));
    return out;
}

}  // namespace

LocalChatAction LocalChatAction::simple(Kind kind)
{
    LocalChatAction action;
    action.kind = kind;
    return action;
}

LocalChatAction LocalChatAction::place(std::optional<SkinSlot> slot, bool marked, const QString& name)
{
    LocalChatAction action = simple(Kind::placeSticker);
    action.slot = slot;
    action.marked = marked;
    action.sticker = name;
    return action;
}

LocalChatAction LocalChatAction::adjust(std::optional<QString> name, std::optional<SkinSlot> slot,
                                        StickerAdjustment adjustment, bool marked)
{
    LocalChatAction action = simple(Kind::adjustSticker);
    action.sticker = std::move(name);
    action.slot = slot;
    action.adjustment = adjustment;
    action.marked = marked;
    return action;
}

namespace {

std::optional<LocalChatAction> parseText(const QString& raw, const QStringList& skinNames, bool stickerInContext)
{
    // Both recognisers get the raw text. The clock patterns for English need the spaces between
    // words, which normalised takes out.
    if (TaskCheckpoint::isQuery(raw))
        return LocalChatAction::simple(Kind::taskProgress);
    if (const auto question = LocalClockQuestion::parse(raw)) {
        LocalChatAction action = LocalChatAction::simple(Kind::clock);
        action.clock = *question;
        return action;
    }

    const QString text = normalised(raw);
    for (const Phrases& phrases : fixedPhrases())
        if (phrases.texts.contains(text))
            return phrases.action;

    const QString target = targetBlock();
    // The verb may follow or precede its target. Either match settles the matter: if adjusted
    // finds the target too vague, the result is nothing and no later pattern is tried.
    for (const QString& pattern : {target + removalVerb, removalVerb + target})
        if (const auto groups = match(pattern, text))
            return adjusted(*groups, StickerAdjustment::remove(), text, stickerInContext);

    // Group 3 is the direction and group 4 the amount, after the two groups of targetBlock.
    // "把贴纸往左移10像素" gives "贴纸", "左" and "10像素", which becomes a move to the left by 10.
    const QString movePattern = target
        + QStringLiteral("(?:再|稍微|轻轻)?(?:挪动?|移动?|靠)?(?:到|往|向|朝)?([左右上下])(?:边|面|侧|方)?(?:再|稍微)?"
                         "(?:挪动|移动|挪|移|调|靠)?(?:了)?(一点点|一点儿?|点儿|一些|些|一下|一小步|"
                         "[0-9]{1,3}(?:个)?(?:点|像素|px))?(?:吧)?");
    if (const auto groups = match(movePattern, text)) {
        const QString amount = group(*groups, 4);
        static const QString moveWords = QStringLiteral("往向朝挪移靠调");
        // The movement verbs in the pattern are optional, so "贴纸左边" matches although it only names
        // a place. An amount or one of these characters must be there for it to count as a move;
        // if not, the later patterns still get their turn.
        const bool moves = !amount.isEmpty() || std::any_of(moveWords.begin(), moveWords.end(), [&](QChar c) {
            return text.contains(c);
        });
        if (moves) {
            const QString word = group(*groups, 3);
            const StickerDirection direction = word == QStringLiteral("左")   ? StickerDirection::left
                                               : word == QStringLiteral("右") ? StickerDirection::right
                                               : word == QStringLiteral("上") ? StickerDirection::up
                                                                               : StickerDirection::down;
            qsizetype digits = 0;
            while (digits < amount.size() && amount[digits] >= QLatin1Char('0') && amount[digits] <= QLatin1Char('9'))
                ++digits;
            // A written number is used as it stands, at most three digits by the pattern. "一点点"
            // moves by 4, and every other wording, or no amount, by 8.
            const qint64 distance = digits > 0                             ? amount.left(digits).toLongLong()
                                    : amount == QStringLiteral("一点点") ? 4
                                                                           : 8;
            return adjusted(*groups, StickerAdjustment::move(direction, distance), text, stickerInContext);
        }
    }

    if (const auto groups = match(QStringLiteral("(?:把(?:当前)?皮肤(?:换成|切换到)|(?:切换到|换上|换成))"
                                                 "(?:「([^」]+)」|([\\p{L}\\p{N}·_-]{1,32}))(?:皮肤)?"),
                                  text)) {
        // Group 1 is a name in 「」, which may hold any character but the closing bracket; group 2
        // is an unquoted name of letters, digits and a few joining marks.
        const QString name = group(*groups, 1).isEmpty() ? group(*groups, 2) : group(*groups, 1);
        LocalChatAction action = LocalChatAction::simple(Kind::selectSkin);
        action.skinName = name;
        // With the word "皮肤" in it the text is plainly about skins, and the name is passed on
        // without checking that such a skin exists. Without it, "换成…" could concern anything, so
        // the name must equal a title on offer. The text is already lower case and free of spaces,
        // hence stripped: the title "Blue Sky" is compared as "bluesky".
        if (text.contains(QStringLiteral("皮肤")))
            return action;
        for (const QString& skin : skinNames)
            if (stripped(skin) == name)
                return action;
        return std::nullopt;
    }

    if (const auto groups = match(QStringLiteral("(?:把|将)?(?:(?:当前|这个|这套)?(?:主题|皮肤)(?:的)?)?背景(?:图|图片)?"
                                                 "(不透明度|透明度)(?:调到|设为|设置为|调为|改成)(100|[0-9]{1,2})[%％]"),
                                  text)) {
        bool ok = false;
        const double value = group(*groups, 2).toDouble(&ok);
        if (ok) {
            LocalChatAction action = LocalChatAction::simple(Kind::wallpaper);
            // The stored value is opacity, so a transparency is turned round: "背景透明度调到30%" gives
            // 0.7, while "不透明度" with 30 gives 0.3. The pattern admits 0 to 100, which keeps the
            // result within 0 and 1.
            action.opacity = group(*groups, 1) == QStringLiteral("透明度") ? 1 - value / 100 : value / 100;
            return action;
        }
    }

    // Contributes one capturing group, the sticker. Its number depends on where the piece is put:
    // the sticker is group 1 in placeFirst, and group 2 in slotFirst, where the slot comes
    // earlier.
    const QString placement = QStringLiteral("(?:上)?(?:一个|一枚|个)?(?:小的?|白发)?(") + prefixedNames()
        + QStringLiteral("|\\X)");
    const QString placeFirst = QStringLiteral("(?:当前|这个|这套|此)?(?:皮肤|主题)(?:里|上)?(?:加|添加|放)") + placement
        + QStringLiteral("(?:贴纸)?(?:站|放|贴)?(?:到|在)") + slotWords;
    const QString slotFirst = QStringLiteral("(?:在|给)?(?:当前|这个|这套|此)?(?:皮肤|主题)(?:的)?") + slotWords
        + QStringLiteral("(?:上|里)?(?:加|添加|放|贴)") + placement + QStringLiteral("(?:贴纸)?");
    // Picks up removals that the general patterns above did not take whole. "删除此皮肤侧栏的贴纸" is one,
    // since targetBlock does not know "此"; here it yields "侧栏" and "贴纸", and so a removal from the
    // sidebar with no name.
    const QString slotRemoval = QStringLiteral("(?:移除|去掉|删除)(?:当前|这个|这套|此)?(?:皮肤|主题)(?:的)?") + slotWords
        + QStringLiteral("(?:的)?(?:小的?)?(") + characterName(themedskin::stickerPrefix) + QLatin1Char('|')
        + themedskin::stickerShortName + QStringLiteral("|贴纸|\\X)");
    // The arguments are always sticker, then slot, so the group numbers are swapped for the two
    // patterns that name the slot first. "皮肤里加🌸到侧栏" puts 🌸 in the sidebar.
    if (const auto groups = match(placeFirst, text))
        return placed(group(*groups, 1), group(*groups, 2), false);
    if (const auto groups = match(slotFirst, text))
        return placed(group(*groups, 2), group(*groups, 1), false);
    if (const auto groups = match(slotRemoval, text))
        return placed(group(*groups, 2), group(*groups, 1), true);
    return std::nullopt;
}

}  // namespace

std::optional<LocalChatAction> LocalChatAction::parse(const QString& text, const QStringList& skinNames,
                                                      bool stickerInContext)
{
    // The classifier, the turn's local answers and its local work each parse the same message.
    thread_local LastResult<std::optional<LocalChatAction>, QString, QStringList, bool> last;
    // The three arguments form the key under which the last result is kept. parseText must depend
    // on nothing else, and a new input to it has to be added to the key.
    return last.get(text, skinNames, stickerInContext, [&] { return parseText(text, skinNames, stickerInContext); });
}

namespace {

// The position of a name is the number of its Kind: toJson indexes the list by kind and fromJson
// casts the index back. The list must follow the order of the enum and grow with it.
const QStringList& kindNames()
{
    static const QStringList names{"selectSkin",  "placeSticker", "adjustSticker", "project",     "wallpaper",
                                   "clock",       "help",         "mcpStatus",     "mcpCheck",    "modelStatus",
                                   "skinStatus",  "listSkins",    "taskProgress",  "projectOverview"};
    return names;
}

}  // namespace

// Writes only the fields the kind uses. An open slot or sticker is left out altogether, which is
// how fromJson tells it from a given one.
QJsonObject LocalChatAction::toJson() const
{
    QJsonObject o{{QStringLiteral("kind"), kindNames().at(int(kind))}};
    switch (kind) {
    case Kind::selectSkin:
        o.insert(QStringLiteral("skin"), skinName);
        break;
    case Kind::placeSticker:
    case Kind::adjustSticker:
        if (slot)
            o.insert(QStringLiteral("slot"), skinslot::rawValue(*slot));
        if (sticker)
            o.insert(QStringLiteral("name"), *sticker);
        o.insert(QStringLiteral("marked"), marked);
        if (kind == Kind::adjustSticker)
            o.insert(QStringLiteral("adjustment"), adjustment.toJson());
        break;
    case Kind::project:
        o.insert(QStringLiteral("action"), projectaction::rawValue(projectAction));
        break;
    case Kind::wallpaper:
        o.insert(QStringLiteral("opacity"), opacity);
        break;
    case Kind::clock:
        o.insert(QStringLiteral("subject"), int(clock.subject));
        o.insert(QStringLiteral("language"), int(clock.language));
        break;
    default:
        break;
    }
    return o;
}

std::optional<LocalChatAction> LocalChatAction::fromJson(const QJsonObject& o)
{
    const qsizetype index = kindNames().indexOf(o.value(QStringLiteral("kind")).toString());
    if (index < 0)
        return std::nullopt;
    // Fields are read whatever the kind, and a missing one falls back to its default: an empty
    // skin name, not marked, full opacity. An unknown project action or a malformed adjustment
    // instead rejects the whole object.
    LocalChatAction action = simple(Kind(index));
    action.skinName = o.value(QStringLiteral("skin")).toString();
    if (o.contains(QStringLiteral("slot")))
        action.slot = skinslot::fromRawValue(o.value(QStringLiteral("slot")).toString());
    if (o.contains(QStringLiteral("name")))
        action.sticker = o.value(QStringLiteral("name")).toString();
    action.marked = o.value(QStringLiteral("marked")).toBool();
    if (o.contains(QStringLiteral("adjustment"))) {
        // The adjustment reader reports bad input by throwing; callers of fromJson get nullopt for
        // that as for any other failure.
        try {
            action.adjustment = StickerAdjustment::fromJson(o.value(QStringLiteral("adjustment")).toObject());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (o.contains(QStringLiteral("action"))) {
        const auto project = projectaction::fromRawValue(o.value(QStringLiteral("action")).toString());
        if (!project)
            return std::nullopt;
        action.projectAction = *project;
    }
    action.opacity = o.value(QStringLiteral("opacity")).toDouble(1);
    if (action.kind == Kind::clock) {
        const int subject = o.value(QStringLiteral("subject")).toInt(-1);
        const int language = o.value(QStringLiteral("language")).toInt(-1);
        // A missing or non-numeric value reads as -1 and is refused, so the casts below see only
        // numbers in range. The upper bound is tied to dateAndWeekday; a subject numbered after it
        // would be rejected until the bound moves.
        if (subject < 0 || subject > int(LocalClockQuestion::Subject::dateAndWeekday) || language < 0 || language > 1)
            return std::nullopt;
        action.clock = {LocalClockQuestion::Subject(subject), LocalClockQuestion::Language(language)};
    }
    return action;
}
