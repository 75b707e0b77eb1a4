#include "roles/GroupMention.h"

#include "base/IcuRegex.h"
#include "base/Text.h"
#include "roles/records/RoleList.h"

#include <QTextBoundaryFinder>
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

// Every character but ASCII letters and digits is escaped; ICU reads an
// escaped non-letter as itself.
QString escaped(const QString& key)
{
    QString out;
    out.reserve(key.size() * 2);
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool plain = u >= 0x80 || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!plain)
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

}  // namespace

std::optional<GroupMention> GroupMention::find(const QString& text, qsizetype selectionStart,
                                               qsizetype selectionLength, const QList<GPTProfile>& members)
{
    if (members.isEmpty() || selectionLength != 0 || selectionStart < 0 || selectionStart > text.size())
        return std::nullopt;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(selectionStart);
    if (!graphemes.isAtBoundary())
        return std::nullopt;
    const qsizetype caret = selectionStart;

    qsizetype at = -1;
    qsizetype end = caret;
    while (end > 0) {
        const qsizetype start = graphemes.toPreviousBoundary();
        if (start < 0)
            break;
        if (isAtSign(QStringView(text).mid(start, end - start))) {
            at = start;
            break;
        }
        end = start;
    }
    if (at < 0)
        return std::nullopt;
    if (at > 0) {
        graphemes.setPosition(at);
        const qsizetype before = graphemes.toPreviousBoundary();
        if (before >= 0 && blocksMention(QStringView(text).mid(before, at - before)))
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
    for (const GPTProfile& member : members)
        if (QString::compare(member.name, role.name, Qt::CaseInsensitive) == 0)
            same.append(&member);
    if (same.size() < 2)
        return role.name;
    const QString whole = idText(role.id);
    const QString prefix = whole.left(8);
    const auto sharing = std::count_if(same.begin(), same.end(),
                                       [&](const GPTProfile* member) { return idText(member->id).startsWith(prefix); });
    return role.name + QLatin1Char('#') + (sharing == 1 ? prefix : whole);
}

QList<GPTProfile> GroupMention::addressedRoles(const QString& text, const QList<GPTProfile>& members)
{
    struct Key {
        QString text;
        const GPTProfile* role;
    };
    QList<Key> keys;
    for (const GPTProfile& member : members)
        if (!member.name.isEmpty())
            keys.append({address(member, members), &member});
    if (keys.isEmpty())
        return {};
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return text::graphemeCount(a.text) > text::graphemeCount(b.text);
    });
    QStringList alternatives;
    for (const Key& key : keys)
        alternatives.append(escaped(key.text));
    const QString pattern = QStringLiteral("(?<![A-Za-z0-9._%+@-])[@＠](") + alternatives.join(QLatin1Char('|'))
        + QStringLiteral(")(?=$|[\\s\\p{P}])");
    // The composer asks on every keystroke with the same members: the last pattern is kept.
    thread_local QString lastPattern;
    thread_local std::optional<IcuRegex> lastRegex;
    if (pattern != lastPattern || !lastRegex) {
        lastRegex = IcuRegex::tryCompile(pattern, IcuRegex::CaseInsensitive);
        lastPattern = pattern;
    }
    const std::optional<IcuRegex>& regex = lastRegex;
    if (!regex)
        return {};

    QList<GPTProfile> found;
    for (const IcuRegex::Match& match : regex->allMatches(text)) {
        const QString named = match.captured(text, 1);
        const GPTProfile* chosen = nullptr;
        int equal = 0;
        for (const Key& key : keys) {
            if (QString::compare(key.text, named, Qt::CaseInsensitive) == 0) {
                ++equal;
                chosen = key.role;
            }
        }
        if (equal != 1)
            continue;
        const bool listed = std::any_of(found.begin(), found.end(), [&](const GPTProfile& p) { return p.id == chosen->id; });
        if (!listed)
            found.append(*chosen);
    }
    return found;
}
