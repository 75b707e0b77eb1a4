/*
 * Reads short Chinese chat messages as commands to create a batch of roles or pull them into a
 * group, and builds the roster such a command acts on. BatchCommand::command normalizes the text
 * and tests it against word lists and one pattern; for an approval it then walks back through the
 * earlier messages to the roster being approved. That roster comes from a message's stored JSON
 * or, through legacy, from examples in brackets. The order of the tests matters, because one text
 * can fit several lists.
 */
#include "roles/RoleBatch.h"

#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "base/Json.h"
#include "base/Keywords.h"
#include "base/Text.h"

#include <QJsonArray>
#include <QSet>

#include <array>
#include <unicode/uchar.h>

namespace {

bool isWhiteOrBreak(char32_t c)
{
    // ICU's White_Space property covers U+2028 and U+2029 but not the zero-width space U+200B,
    // which therefore stays in names and commands.
    return u_isUWhiteSpace(UChar32(c)) || (c >= 0x0A && c <= 0x0D) || c == 0x85;
}

// isWhiteOrBreak of the ASCII characters, read once.
bool isAsciiWhiteOrBreak(char16_t c)
{
    static const std::array<bool, 128> table = [] {
        std::array<bool, 128> out{};
        for (char32_t c = 0; c < 128; ++c)
            out[c] = isWhiteOrBreak(c);
        return out;
    }();
    // The index is not checked, so a caller must pass a unit below 0x80, as withoutWhiteOrBreaks
    // does.
    return table[c];
}

bool isBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isPunctuation(char32_t c)
{
    // ICU counts the general categories P here, so "！" and "、" are punctuation while symbols such
    // as "+" are not.
    return u_ispunct(UChar32(c));
}

void appendScalar(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

// Each scalar of the text in order, an unpaired surrogate read as U+FFFD (as toUcs4 reads it); see returns
// false to stop.
template <typename See>
void forEachScalar(QStringView text, See see)
{
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const QChar unit = text[at];
        char32_t c = unit.unicode();
        // The increment inside the call consumes the low half, so a surrogate pair reaches see
        // once.
        if (unit.isHighSurrogate() && at + 1 < size && text[at + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(unit, text[++at]);
        else if (unit.isSurrogate())
            c = QChar::ReplacementCharacter;
        if (!see(c))
            return;
    }
}

// The text's scalars but those dropped.
template <typename Drop>
QString without(const QString& text, Drop drop)
{
    QString out;
    out.reserve(text.size());
    forEachScalar(text, [&](char32_t c) {
        if (!drop(c))
            appendScalar(out, c);
        return true;
    });
    return out;
}

// without(text, isWhiteOrBreak), a long ASCII stretch copied unit by unit.
QString withoutWhiteOrBreaks(const QString& text)
{
    const qsizetype size = text.size();
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    // A scalar writes as many units as it was read from (an unpaired surrogate and U+FFFD are both
    // one unit), so the result cannot outgrow the input. The unused tail is uninitialized until
    // truncate cuts it off.
    QString out(size, Qt::Uninitialized);
    char16_t* written = reinterpret_cast<char16_t*>(out.data());
    qsizetype kept = 0;
    qsizetype at = 0;
    while (at < size) {
        const char16_t unit = units[at];
        if (unit < 0x80) {
            if (!isAsciiWhiteOrBreak(unit))
                written[kept++] = unit;
            ++at;
            continue;
        }
        // Anything else as without() reads it: one scalar, an unpaired surrogate as U+FFFD.
        char32_t c = unit;
        qsizetype length = 1;
        if (QChar::isHighSurrogate(unit) && at + 1 < size && QChar::isLowSurrogate(units[at + 1])) {
            c = QChar::surrogateToUcs4(unit, units[at + 1]);
            length = 2;
        } else if (QChar::isSurrogate(unit)) {
            c = QChar::ReplacementCharacter;
        }
        // Advancing before the drop test keeps the continue below from reading the same scalar
        // forever.
        at += length;
        if (isWhiteOrBreak(c))
            continue;
        if (QChar::requiresSurrogates(c)) {
            written[kept++] = QChar::highSurrogate(c);
            written[kept++] = QChar::lowSurrogate(c);
        } else {
            written[kept++] = char16_t(c);
        }
    }
    out.truncate(kept);
    return out;
}

// The length of the scalar that ends at end (kept holds no unpaired surrogate).
qsizetype lastScalarLength(QStringView kept, qsizetype end)
{
    // Needs end to be at least 1; the caller's loop ensures it.
    return end >= 2 && kept[end - 1].isLowSurrogate() && kept[end - 2].isHighSurrogate() ? 2 : 1;
}

// Tested as prefixes. Besides refusals they hold openings such as "如何" (how), "如果" (if) and "帮我写"
// (write for me), which talk about creating roles without ordering it.
const QStringList negatives = {QStringLiteral("不要"), QStringLiteral("不用"), QStringLiteral("别"), QStringLiteral("取消"),
                               QStringLiteral("先不"), QStringLiteral("不需要"), QStringLiteral("暂不"), QStringLiteral("如何"),
                               QStringLiteral("怎么"), QStringLiteral("只写"), QStringLiteral("假如"), QStringLiteral("如果"),
                               QStringLiteral("举例"), QStringLiteral("帮我写")};
// Compared with the whole normalized text, so "好的" approves but "好的角色" does not.
const QStringList affirmatives = {QStringLiteral("是"), QStringLiteral("是的"), QStringLiteral("好"), QStringLiteral("好的"),
                                  QStringLiteral("可以"), QStringLiteral("确定"), QStringLiteral("确认"), QStringLiteral("确认创建"),
                                  QStringLiteral("全部创建"), QStringLiteral("都创建"), QStringLiteral("按这个名单"),
                                  QStringLiteral("就按这个来"), QStringLiteral("继续"), QStringLiteral("继续执行")};
// Also compared whole. "不用" and "取消" are negative prefixes too, which is why command tests for a
// cancel first.
const QStringList cancels = {QStringLiteral("否"), QStringLiteral("不"), QStringLiteral("不用"), QStringLiteral("不用了"),
                             QStringLiteral("取消"), QStringLiteral("不创建"), QStringLiteral("先不创建"), QStringLiteral("算了")};
const QStringList joinWords = {QStringLiteral("拉进"), QStringLiteral("拉入"), QStringLiteral("加进"), QStringLiteral("加入"),
                               QStringLiteral("进群"), QStringLiteral("入群"), QStringLiteral("拉到群")};
const QStringList creationVerbs = {QStringLiteral("补齐"), QStringLiteral("组建"), QStringLiteral("创建"), QStringLiteral("新建"),
                                   QStringLiteral("新增"), QStringLiteral("建一"), QStringLiteral("生成"), QStringLiteral("配齐")};
// Searched for anywhere in the text; a single "和" or "、" between two names is enough. "团队" is in
// this list and in roleNouns, so "组建团队" meets both conditions with one word.
const QStringList batchMarkers = {QStringLiteral("团队"), QStringLiteral("批量"), QStringLiteral("多个"), QStringLiteral("一批"),
                                  QStringLiteral("一次性"), QStringLiteral("全部"), QStringLiteral("都创建"), QStringLiteral("各一个"),
                                  QStringLiteral("分别"), QStringLiteral("、"), QStringLiteral("和"), QStringLiteral("以及")};
const QStringList roleNouns = {QStringLiteral("角色"), QStringLiteral("助手"), QStringLiteral("机器人"), QStringLiteral("人员"),
                               QStringLiteral("团队"), QStringLiteral("工程师"), QStringLiteral("设计师"), QStringLiteral("经理"),
                               QStringLiteral("前端"), QStringLiteral("后端"), QStringLiteral("测试")};
// Complete follow-ups that say nothing about joining; the correction pattern can't match them, as
// it must end in a joining phrase.
const QStringList createAll = {QStringLiteral("都创建"), QStringLiteral("全部创建"), QStringLiteral("一起创建"),
                               QStringLiteral("一次性都创建"), QStringLiteral("一次性全部创建")};

bool containsAny(const QString& text, const QStringList& words)
{
    return keywords::containsAny(text, words);
}

const IcuRegex& correctionPattern()
{
    // Anchored at both ends, with each part optional except the final joining phrase. "把他们拉进群"
    // matches through "把", "他们" and "拉进群", while "把小王拉进群" does not, since no part accepts a name.
    static const IcuRegex pattern(QStringLiteral(
        "^(?:是的|好的|确认|请|帮我|不是叫你|不是让你)?(?:按(?:上面|刚才|这份)(?:的)?名单)?(?:一次性|一次|一口气)?(?:都|全部|一起)?"
        "(?:创建|建好|建了|补齐)?(?:了吗|了|吗)?(?:然后|并且|并|再)?(?:把|将)?(?:刚才|刚刚|刚)?"
        "(?:创建的(?:人|角色|成员)|建好的(?:人|角色|成员)|这些(?:人|角色|成员)|他们|它们)?(?:都|全部|一起)?"
        "(?:拉进来|拉进(?:这个|当前|本)?群(?:聊)?(?:里)?|加入(?:这个|当前|本)?群(?:聊)?|入群|进群)$"));
    return pattern;
}

}  // namespace

QString RoleBatch::key(const QString& name)
{
    // "QA Lead" and "qalead" share the key "qalead", so they count as one role.
    return without(name, isWhiteOrBreak).toLower();
}

RoleBatch RoleBatch::make(const QStringList& names, bool join)
{
    if (names.isEmpty())
        throw WorkspaceError(incompleteRoster);
    RoleBatch batch;
    batch.join = join;
    QSet<QString> keys;
    for (const QString& name : names) {
        const QString trimmed = text::trimmed(name);
        // One bad name rejects the whole roster instead of being skipped, so a roster is never
        // silently shortened by a faulty entry.
        if (trimmed.isEmpty() || std::any_of(trimmed.begin(), trimmed.end(), isBreak))
            throw WorkspaceError(incompleteRoster);
        // The key only decides equality; the batch keeps the spelling of the first name. "QA", "q
        // a" leaves just "QA".
        const QString k = key(trimmed);
        if (keys.contains(k))
            continue;
        keys.insert(k);
        batch.names.append(trimmed);
    }
    return batch;
}

QJsonObject RoleBatch::toJson() const
{
    return QJsonObject{{QStringLiteral("names"), QJsonArray::fromStringList(names)}, {QStringLiteral("join"), join}};
}

// Names are taken as stored, without make's trimming, de-duplication or refusal of an empty list.
RoleBatch RoleBatch::fromJson(const QJsonObject& object)
{
    const QJsonValue list = object.value(QStringLiteral("names"));
    const QJsonValue flag = object.value(QStringLiteral("join"));
    if (!list.isArray() || !flag.isBool())
        throw JsonDecodeError(QStringLiteral("names and join are required"), QStringLiteral("RoleBatch"));
    RoleBatch batch;
    for (const QJsonValue& name : list.toArray()) {
        if (!name.isString())
            throw JsonDecodeError(QStringLiteral("a name is no string"), QStringLiteral("RoleBatch"));
        batch.names.append(name.toString());
    }
    batch.join = flag.toBool();
    return batch;
}

QString BatchCommand::normalized(const QString& text)
{
    // White space goes first so that punctuation behind it can be reached: "好的 ！ " becomes "好的！"
    // and then "好的". Punctuation between other characters stays.
    const QString kept = withoutWhiteOrBreaks(text);
    qsizetype from = 0;
    forEachScalar(kept, [&](char32_t c) {
        if (!isPunctuation(c))
            return false;
        from += QChar::requiresSurrogates(c) ? 2 : 1;
        return true;
    });
    qsizetype to = kept.size();
    // The bound at from matters for a text of punctuation alone: from is then already at the end,
    // and the result is empty.
    while (to > from) {
        const qsizetype length = lastScalarLength(kept, to);
        const char32_t last =
            length == 2 ? QChar::surrogateToUcs4(kept[to - 2], kept[to - 1]) : char32_t(kept[to - 1].unicode());
        if (!isPunctuation(last))
            break;
        to -= length;
    }
    return kept.mid(from, to - from);
}

bool BatchCommand::correction(const QString& text)
{
    // Neither form is longer than this many characters once the punctuation is gone.
    constexpr qsizetype longestForm = 256;
    qsizetype others = 0;
    // Counting stops at the 257th character that is not punctuation, so a long pasted text is
    // turned down without being copied or run through the pattern.
    forEachScalar(text, [&](char32_t c) { return isPunctuation(c) || ++others <= longestForm; });
    if (others > longestForm)
        return false;
    // Punctuation is removed everywhere, not just at the ends, so "好的，把他们拉进群" matches. White space
    // stays and could break the match, hence command passes normalized text.
    const QString t = without(text, isPunctuation);
    if (correctionPattern().contains(t))
        return true;
    return createAll.contains(t);
}

bool BatchCommand::negative(const QString& n)
{
    for (const QString& prefix : negatives)
        if (n.startsWith(prefix))
            return true;
    return false;
}

bool BatchCommand::affirmative(const QString& n)
{
    return affirmatives.contains(n);
}

bool BatchCommand::join(const QString& text)
{
    return containsAny(text, joinWords);
}

std::optional<RoleBatch> BatchCommand::legacy(const Message& message, const Message* origin)
{
    // Needs a message flagged as waiting for a role description and, as origin, the user message
    // it answered.
    if (!message.awaitsRoleDescription.value_or(false) || !origin || !origin->fromUser)
        return std::nullopt;
    static const IcuRegex opening(QStringLiteral("[(（](?:例如|比如|包括|如)\\s*"));
    const QString text = message.text;
    const std::optional<IcuRegex::Match> match = opening.firstMatch(text);
    if (!match)
        return std::nullopt;
    qsizetype close = -1;
    // Takes the first closing bracket of either width; it need not be the same width as the
    // opening one.
    for (qsizetype i = match->end; i < text.size(); ++i) {
        if (text.at(i) == u')' || text.at(i) == u'）') {
            close = i;
            break;
        }
    }
    if (close < 0)
        return std::nullopt;
    static const IcuRegex etc(QStringLiteral("等(?:等)?$"));
    // Drops a closing "等" (and so on), which would otherwise stick to the last name: "前端、后端等"
    // gives "前端" and "后端".
    const QString list = etc.replaceAll(text.mid(match->end, close - match->end), QString());
    static const IcuRegex separators(QStringLiteral("[、，,]"));
    const QStringList parts = separators.split(list);
    // A single example is no roster.
    if (parts.size() < 2)
        return std::nullopt;
    try {
        // Whether the roles join the group is read from the user's original request, not from the
        // examples. A list that make refuses counts as no roster.
        return RoleBatch::make(parts, join(origin->text));
    } catch (const WorkspaceError&) {
        return std::nullopt;
    }
}

std::optional<BatchCommand> BatchCommand::command(const QString& text, const QList<Message>& prior, bool inGroup)
{
    const QString n = normalized(text);
    const Message* last = prior.isEmpty() ? nullptr : &prior.last();
    const bool lastAwaits = last && last->awaitsBatchConfirmation.value_or(false);
    const BatchCommand plan{Kind::plan, {}};

    // Comes before the negative test, which would turn "不用" or "取消" into a plan. A cancel needs
    // the last message to both carry a roster and await confirmation.
    if (last && last->roleBatch() && lastAwaits && cancels.contains(n))
        return BatchCommand{Kind::cancel, {}};
    // Ends the search for negative texts, so "不要创建团队" can't reach the keyword test below. While a
    // confirmation is pending it leads to a new plan instead.
    if (negative(n))
        return lastAwaits ? std::optional<BatchCommand>(plan) : std::nullopt;

    if (!prior.isEmpty() && (affirmative(n) || correction(n))) {
        std::optional<QString> createdName;
        // Walks from the newest message back to the nearest one with a roster. Leaving the loop by
        // break gives up on a roster but still lets the tests after it run.
        for (qsizetype i = prior.size() - 1; i >= 0; --i) {
            const Message& m = prior.at(i);
            if (m.fromUser) {
                const QString earlier = normalized(m.text);
                // Earlier approvals in a row are skipped, so "好的" followed by "继续" still finds the
                // roster. A user message of another kind ends the walk, which keeps a roster from
                // before a change of subject out of reach.
                if (affirmative(earlier) || correction(earlier))
                    continue;
                break;
            }
            const Message* origin = i > 0 ? &prior.at(i - 1) : nullptr;
            const std::optional<RoleBatch> old = legacy(m, origin);
            std::optional<RoleBatch> candidate = old;
            if (m.roleBatch()) {
                try {
                    // A stored roster takes precedence over the bracketed examples; if its JSON
                    // can't be decoded, the examples serve instead.
                    candidate = RoleBatch::fromJson(*m.roleBatch());
                } catch (const JsonDecodeError&) {
                    candidate = old;
                }
            }
            if (!candidate) {
                const QString text = m.text;
                const qsizetype open = text.indexOf(QStringLiteral("「"));
                const qsizetype close = open < 0 ? -1 : text.indexOf(QStringLiteral("」"), open + 1);
                // A notice of a created role does not end the walk. Its name, between "「" and "」",
                // is kept for the check on bracketed examples further back.
                if (m.createdRoleID() && close >= 0) {
                    createdName = text.mid(open + 1, close - open - 1);
                    continue;
                }
                // A notice that no role could be determined for the job is passed over too; any
                // other message without a roster ends the walk.
                if (text.contains(QStringLiteral("没能确定接单角色")))
                    continue;
                break;
            }
            // A bare approval counts only while the message awaits confirmation or holds bracketed
            // examples, so a later "好的" does not run a roster again. A correction such as "把他们拉进群"
            // is not an affirmative and passes without that state.
            if (affirmative(n) && !m.awaitsBatchConfirmation.value_or(false) && !old)
                return std::nullopt;
            bool perform = !old;
            if (old) {
                // Bracketed examples are used if no role has been created since, or if the created
                // one is among them: for "前端、后端", a created "后端" allows it and "小王" does not. With
                // no createdName, perform starts out true and the short-circuit keeps the empty
                // optional from being read.
                perform = !createdName;
                for (const QString& name : candidate->names)
                    perform = perform || RoleBatch::key(name) == RoleBatch::key(*createdName);
            }
            if (!perform)
                break;
            RoleBatch batch = *candidate;
            // Joining can be added by the follow-up but not withdrawn by it.
            batch.join = candidate->join || join(n);
            return BatchCommand{Kind::perform, batch};
        }
    }
    // Any other reply to a pending confirmation is taken as input for a new plan.
    if (lastAwaits)
        return plan;
    // All three kinds of word are required: "创建前端和后端" has the verb "创建", the marker "和" and the
    // noun "前端".
    if (containsAny(n, creationVerbs) && containsAny(n, batchMarkers) && containsAny(n, roleNouns))
        return plan;
    // Reached when someone in a group asks to pull in "them" and the walk found no roster to use.
    if (inGroup && correction(n) && join(n))
        return BatchCommand{Kind::needNames, {}};
    return std::nullopt;
}

QJsonObject BatchCommand::toJson() const
{
    // Indexed by the enum's value, so the order must follow Kind; a new kind needs its entry here
    // and a branch in fromJson.
    static const char* names[] = {"perform", "plan", "cancel", "needNames"};
    QJsonObject o{{QStringLiteral("kind"), QString::fromLatin1(names[int(kind)])}};
    if (kind == Kind::perform)
        o.insert(QStringLiteral("batch"), batch.toJson());
    return o;
}

BatchCommand BatchCommand::fromJson(const QJsonObject& object)
{
    const QString kind = object.value(QStringLiteral("kind")).toString();
    BatchCommand command;
    if (kind == QStringLiteral("perform")) {
        command.kind = Kind::perform;
        // A missing batch becomes an empty object, which RoleBatch::fromJson refuses by throwing.
        command.batch = RoleBatch::fromJson(object.value(QStringLiteral("batch")).toObject());
    } else if (kind == QStringLiteral("cancel")) {
        command.kind = Kind::cancel;
    } else if (kind == QStringLiteral("needNames")) {
        command.kind = Kind::needNames;
    } else {
        // An unknown or missing kind is read as plan, which carries no roster.
        command.kind = Kind::plan;
    }
    return command;
}
