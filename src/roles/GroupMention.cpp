#include "roles/GroupMention.h"

#include "base/Text.h"
#include "roles/records/RoleList.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <unicode/uchar.h>
#include <algorithm>

namespace {

bool isAtSign(QStringView grapheme)
{
    return grapheme == u"@" || grapheme == u"＠";
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool blocksMention(QStringView grapheme)
{
    if (grapheme.size() != 1)
        return false;
    const char16_t c = grapheme.front().unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || QStringView(u"._%+-").contains(QChar(c));
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// What may not stand right before the at sign of an address.
bool blocksAddress(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || QStringView(u"._%+@-").contains(c);
}

// White space ([\t\n\f\r\p{Z}]) or punctuation (\p{P}) at position at.
bool endsAddress(QStringView text, qsizetype at)
{
    char32_t c = text[at].unicode();
    if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[at], text[at + 1]);
    if (c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r')
        return true;
    const int32_t category = u_charType(UChar32(c));
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR
        || u_ispunct(UChar32(c));
}

// A character whose grapheme breaks on both sides of it do not depend on what
// stands further away: no mark, joiner, prepended sign, flag half, pictograph
// or conjunct consonant. Latin text (but for the two pictographs in it), the
// common ideographs, kana and full-width forms.
bool isPlainCharacter(char16_t c)
{
    if (c < 0x0300)
        return c != 0x00A9 && c != 0x00AE;
    return (c >= 0x3001 && c <= 0x3029) || (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA)
        || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF5E);
}

}  // namespace

qsizetype GroupMention::longestQuery(const QList<GPTProfile>& members)
{
    qsizetype longest = 0;
    for (const GPTProfile& member : members)
        longest = std::max(longest, rolelist::folded(member.name).size());
    // Case folding never halves a text, so a longer query holds no name.
    return 2 * longest;
}

qsizetype GroupMention::contextStart(QStringView text, qsizetype caret, const QList<GPTProfile>& members)
{
    // The at sign, the query and the grapheme before the sign lie after this.
    const qsizetype needed = caret - longestQuery(members) - 3;
    if (needed <= 0)
        return 0;
    // Two plain characters (not a carriage return and line feed) have a
    // grapheme boundary between them whatever precedes them; searched a
    // little way back, else the whole text is read.
    const qsizetype lowest = std::max<qsizetype>(1, needed - contextSearch);
    for (qsizetype at = needed; at >= lowest; --at) {
        const char16_t before = text[at - 1].unicode();
        const char16_t after = text[at].unicode();
        if (isPlainCharacter(before) && isPlainCharacter(after) && !(before == u'\r' && after == u'\n'))
            return at;
    }
    return 0;
}

std::optional<GroupMention> GroupMention::find(QStringView text, qsizetype selectionStart,
                                               qsizetype selectionLength, const QList<GPTProfile>& members)
{
    if (members.isEmpty() || selectionLength != 0 || selectionStart < 0 || selectionStart > text.size())
        return std::nullopt;
    // Only the text near the caret is segmented: a query longer than every
    // name finds nobody, and graphemes from a safe boundary on are the same.
    const qsizetype origin = contextStart(text, selectionStart, members);
    const qsizetype farthest = selectionStart - 1 - longestQuery(members);
    // The character after the caret (both halves of a pair) decides whether the caret splits a grapheme.
    const qsizetype after = std::min<qsizetype>(text.size(), selectionStart + 2);
    const QString near = QStringView(text).mid(origin, after - origin).toString();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, near);
    graphemes.setPosition(selectionStart - origin);
    if (!graphemes.isAtBoundary())
        return std::nullopt;
    const qsizetype caret = selectionStart;

    qsizetype at = -1;
    qsizetype end = caret;
    while (end > origin && end > farthest) {
        const qsizetype start = graphemes.toPreviousBoundary();
        if (start < 0)
            break;
        if (isAtSign(QStringView(near).mid(start, end - origin - start))) {
            at = origin + start;
            break;
        }
        end = origin + start;
    }
    if (at < 0 || at < farthest)
        return std::nullopt;
    if (at > origin) {
        graphemes.setPosition(at - origin);
        const qsizetype before = graphemes.toPreviousBoundary();
        if (before >= 0 && blocksMention(QStringView(near).mid(before, at - origin - before)))
            return std::nullopt;
    }
    const qsizetype sign = 1;
    const QStringView query = QStringView(text).mid(at + sign, caret - at - sign);
    if (query.startsWith(u' ') || query.endsWith(u' '))
        return std::nullopt;
    if (std::any_of(query.begin(), query.end(), isLineBreak))
        return std::nullopt;

    const QString needle = query.toString();
    QList<GPTProfile> candidates;
    for (const GPTProfile& member : members)
        if (needle.isEmpty() || rolelist::containsIgnoringCase(member.name, needle))
            candidates.append(member);
    if (candidates.isEmpty())
        return std::nullopt;
    return GroupMention{at, caret - at, candidates};
}

QString GroupMention::address(const GPTProfile& role, const QList<GPTProfile>& members)
{
    QList<const GPTProfile*> same;
    const QString folded = role.name.toCaseFolded();
    for (const GPTProfile& member : members)
        if (member.name.toCaseFolded() == folded)
            same.append(&member);
    if (same.size() < 2)
        return role.name;
    const QString whole = idText(role.id);
    const QString prefix = whole.left(8);
    const auto sharing = std::count_if(same.begin(), same.end(),
                                       [&](const GPTProfile* member) { return idText(member->id).startsWith(prefix); });
    return role.name + QLatin1Char('#') + (sharing == 1 ? prefix : whole);
}

GroupMention::Addresses::Addresses(const QList<GPTProfile>& members)
{
    // Members by case-folded name, so that each address is made in one pass.
    QHash<QString, QList<const GPTProfile*>> sameNamed;
    for (const GPTProfile& member : members)
        sameNamed[member.name.toCaseFolded()].append(&member);
    for (qsizetype index = 0; index < members.size(); ++index) {
        const GPTProfile& member = members.at(index);
        if (member.name.isEmpty())
            continue;
        const QList<const GPTProfile*>& same = sameNamed.value(member.name.toCaseFolded());
        QString key = member.name;
        if (same.size() >= 2) {
            const QString whole = idText(member.id);
            const QString prefix = whole.left(8);
            const auto sharing = std::count_if(same.begin(), same.end(),
                                               [&](const GPTProfile* p) { return idText(p->id).startsWith(prefix); });
            key += QLatin1Char('#') + (sharing == 1 ? prefix : whole);
        }
        m_longest = std::max(m_longest, key.size());
        m_holdAtSign = m_holdAtSign || key.contains(u'@') || key.contains(u'＠');
        m_keys.append({key, index, text::graphemeCount(key)});
    }
    // A longer key wins over a shorter one that is its prefix.
    std::stable_sort(m_keys.begin(), m_keys.end(), [](const Key& a, const Key& b) { return a.length > b.length; });
}

// The same matches as the pattern (?<![A-Za-z0-9._%+@-])[@＠](key|…)(?=$|[\s\p{P}]),
// case-insensitive, tried where an at sign stands.
std::optional<GroupMention::Addresses::Match> GroupMention::Addresses::at(QStringView text, qsizetype at) const
{
    const QChar sign = text[at];
    if (sign != u'@' && sign != u'＠')
        return std::nullopt;
    if (at > 0 && blocksAddress(text[at - 1]))
        return std::nullopt;
    const Key* matched = nullptr;
    for (const Key& key : m_keys) {
        const qsizetype end = at + 1 + key.text.size();
        if (end > text.size() || text.mid(at + 1, key.text.size()).compare(key.text, Qt::CaseInsensitive) != 0)
            continue;
        if (end < text.size() && !endsAddress(text, end))
            continue;
        matched = &key;
        break;
    }
    if (!matched)
        return std::nullopt;
    const QStringView named = text.mid(at + 1, matched->text.size());
    qsizetype chosen = -1;
    int equal = 0;
    for (const Key& key : m_keys) {
        if (named.compare(key.text, Qt::CaseInsensitive) == 0) {
            ++equal;
            chosen = key.member;
        }
    }
    return Match{equal == 1 ? chosen : -1, at + 1 + matched->text.size()};
}

QList<GPTProfile> GroupMention::addressedRoles(const QString& text, const QList<GPTProfile>& members)
{
    const Addresses addresses(members);
    if (addresses.isEmpty())
        return {};
    QList<GPTProfile> found;
    const QStringView all(text);
    qsizetype at = 0;
    while (at < all.size()) {
        const std::optional<Addresses::Match> match = addresses.at(all, at);
        if (!match) {
            ++at;
            continue;
        }
        at = match->end;
        if (match->member < 0)
            continue;
        const GPTProfile& chosen = members.at(match->member);
        const bool listed = std::any_of(found.begin(), found.end(), [&](const GPTProfile& p) { return p.id == chosen.id; });
        if (!listed)
            found.append(chosen);
    }
    return found;
}
