/*
 * Turns inline Markdown into a flat list of runs, each with its text, intent flags and optional
 * link. Parser::run() goes from left to right, gathers literal characters, and calls itself on the
 * inside of links, strikethrough and emphasis with the new flag or link added. The find helpers
 * look for the closing mark, and an opening mark without one stays literal. Bracket and
 * parenthesis positions are tabled once per parse, so a text full of unmatched brackets is not
 * searched again for each.
 */
#include "ui/reply/InlineMarkdown.h"

#include <atomic>
#include <vector>

namespace InlineMarkdown {

namespace {

// Totals over all parses in the process, atomic so that parses on different threads can add to
// them.
std::atomic<qsizetype> scanned{0};
std::atomic<qsizetype> parsed{0};

struct Parser {
    QStringView s;
    QList<Run> out;
    // The closing bracket of each opening one in s (-1: none), found in one
    // pass when first asked for.
    std::vector<qsizetype> closes;
    bool closesFound = false;
    // The first ')' at or after each position, found when first asked for.
    std::vector<qsizetype> nextParen;
    qsizetype steps = 0;

    // Steps are counted in the parser and added once at its end, which keeps the atomic out of the
    // loops.
    ~Parser() { scanned += steps; }

    void add(const QString& text, int intent, const std::optional<QString>& link)
    {
        if (text.isEmpty())
            return;
        // Merging keeps neighbouring runs distinct in intent or link.
        if (!out.isEmpty() && out.last().intent == intent && out.last().link == link)
            out.last().text += text;
        else
            out.append(Run{text, intent, link});
    }

    // Parses s[from, to) with the given intent.
    void run(qsizetype from, qsizetype to, int intent, const std::optional<QString>& link)
    {
        QString plain;
        // Has to run before a marked run is added, or the literal text ahead of it would land
        // behind it.
        auto flushPlain = [&] {
            add(plain, intent, link);
            plain.clear();
        };
        qsizetype i = from;
        while (i < to) {
            const QChar c = s[i];
            // Only the listed punctuation can be escaped; before another character the backslash
            // stays as text.
            if (c == u'\\' && i + 1 < to && QStringLiteral("\\`*_~[]()#+-.!|<>").contains(s[i + 1])) {
                plain.append(s[i + 1]);
                i += 2;
                continue;
            }
            if (c == u'`') {
                qsizetype n = 0;
                while (i + n < to && s[i + n] == u'`')
                    ++n;
                // A code span closes at a run of exactly as many backticks, so a double pair can
                // hold a single one. Its content is added as it stands, without reading escapes or
                // marks.
                const qsizetype close = findRun(i + n, to, u'`', n);
                if (close >= 0) {
                    flushPlain();
                    add(s.mid(i + n, close - i - n).toString(), intent | code, link);
                    i = close + n;
                    continue;
                }
                // The whole unclosed run is literal; stepping by one would let its shorter rest
                // open a span.
                plain.append(s.mid(i, n));
                i += n;
                continue;
            }
            // Inside a link's text brackets stay literal, so links do not nest.
            if (c == u'[' && !link) {
                const qsizetype closeText = findClosingBracket(i + 1, to);
                if (closeText >= 0 && closeText + 1 < to && s[closeText + 1] == u'(') {
                    const qsizetype paren = closingParen(closeText + 2, to);
                    // The length of the address. In "[a](b)" closeText is 2 and paren 5, so the
                    // length is 1 and i moves on to 6.
                    const qsizetype closeUrl = paren >= 0 ? paren - closeText - 2 : -1;
                    if (closeUrl >= 0) {
                        const QString url = s.mid(closeText + 2, closeUrl).trimmed().toString();
                        if (!url.isEmpty() && !url.contains(u' ')) {
                            flushPlain();
                            run(i + 1, closeText, intent, url);
                            i = closeText + 2 + closeUrl + 1;
                            continue;
                        }
                    }
                }
            }
            if (c == u'~' && i + 1 < to && s[i + 1] == u'~') {
                const qsizetype close = findDelimiter(i + 2, to, QStringLiteral("~~"));
                // The inside must not be empty: "~~~~" stays literal.
                if (close > i + 2) {
                    flushPlain();
                    run(i + 2, close, intent | strikethrough, link);
                    i = close + 2;
                    continue;
                }
            }
            if (c == u'*' || c == u'_') {
                const bool dbl = i + 1 < to && s[i + 1] == c;
                const bool triple = dbl && i + 2 < to && s[i + 2] == c;
                const QString delim = QString(triple ? 3 : dbl ? 2 : 1, c);
                const qsizetype start = i + delim.size();
                // An opening delimiter is followed by a non-space character;
                // underscores inside words stay literal.
                const bool leftOk = start < to && !s[start].isSpace()
                                    && !(c == u'_' && i > from && s[i - 1].isLetterOrNumber());
                if (leftOk) {
                    // When no mark of this length closes, one character becomes literal and the
                    // rest is tried as a shorter mark: "**a*" gives a literal star and an
                    // emphasized a.
                    const qsizetype close = findDelimiter(start, to, delim);
                    if (close > start && !s[close - 1].isSpace()) {
                        flushPlain();
                        run(start, close, intent | (triple ? strong | emphasized : dbl ? strong : emphasized), link);
                        i = close + delim.size();
                        continue;
                    }
                }
            }
            if (!link && (s.mid(i).startsWith(u"https://") || s.mid(i).startsWith(u"http://"))
                && (i == from || !s[i - 1].isLetterOrNumber())) {
                qsizetype j = i;
                // Stopping at 0x3000 keeps Chinese text and full-width punctuation that follow
                // without a space out of the address.
                while (j < to && !s[j].isSpace() && s[j] != u'<' && s[j] != u'>' && s[j].unicode() < 0x3000)
                    ++j;
                // Punctuation at the end belongs to the sentence and is left for the next round.
                // The leading h is not in the set, so i still moves forward.
                while (j > i && QStringLiteral(".,;:!?)）").contains(s[j - 1]))
                    --j;
                flushPlain();
                const QString url = s.mid(i, j - i).toString();
                add(url, intent, url);
                i = j;
                continue;
            }
            plain.append(c);
            ++i;
        }
        flushPlain();
    }

    qsizetype findRun(qsizetype from, qsizetype to, QChar c, qsizetype n) const
    {
        qsizetype j = from;
        while (j < to) {
            if (s[j] != c) {
                ++j;
                continue;
            }
            qsizetype k = 0;
            while (j + k < to && s[j + k] == c)
                ++k;
            if (k == n)
                return j;
            // A run of another length is skipped whole, so part of a longer run never counts as a
            // match.
            j += k;
        }
        return -1;
    }

    // The bracket closing the one just before from, within to.
    qsizetype findClosingBracket(qsizetype from, qsizetype to)
    {
        // A stack pairs the brackets over all of s, innermost first: "[a[b]c]" pairs 2 with 4 and
        // 0 with 6. Escaped brackets are passed over.
        if (!closesFound) {
            closesFound = true;
            closes.assign(size_t(s.size()), -1);
            std::vector<qsizetype> open;
            for (qsizetype j = 0; j < s.size(); ++j) {
                ++steps;
                if (s[j] == u'\\') {
                    ++j;
                } else if (s[j] == u'[') {
                    open.push_back(j);
                } else if (s[j] == u']' && !open.empty()) {
                    closes[size_t(open.back())] = j;
                    open.pop_back();
                }
            }
        }
        const qsizetype close = closes[size_t(from - 1)];
        // A partner outside the stretch being parsed does not count.
        return close >= 0 && close < to ? close : -1;
    }

    // The first ')' in [from, to).
    qsizetype closingParen(qsizetype from, qsizetype to)
    {
        // At least one slot is assigned even for an empty text, so empty() tells whether the table
        // exists.
        if (nextParen.empty()) {
            // The extra slot lets the last character look to its right, and lets from equal the
            // size of s.
            nextParen.assign(size_t(s.size()) + 1, -1);
            // Going backwards, each position takes over the answer to its right: "a)b" gives 1, 1,
            // -1, -1.
            for (qsizetype j = s.size() - 1; j >= 0; --j) {
                ++steps;
                nextParen[size_t(j)] = s[j] == u')' ? j : nextParen[size_t(j) + 1];
            }
        }
        const qsizetype at = nextParen[size_t(from)];
        return at >= 0 && at < to ? at : -1;
    }

    // Escaped characters and closed code spans are jumped over, so a mark inside code does not end
    // the emphasis around it.
    qsizetype findDelimiter(qsizetype from, qsizetype to, const QString& delim) const
    {
        for (qsizetype j = from; j + delim.size() <= to; ++j) {
            if (s[j] == u'\\') {
                ++j;
                continue;
            }
            if (s[j] == u'`') {
                qsizetype n = 0;
                while (j + n < to && s[j + n] == u'`')
                    ++n;
                const qsizetype close = findRun(j + n, to, u'`', n);
                if (close >= 0)
                    j = close + n - 1;
                continue;
            }
            if (s.mid(j, delim.size()) == delim) {
                // A single delimiter must not be half of a double one.
                if (delim.size() == 1 && j + 1 < to && s[j + 1] == delim[0]) {
                    // Both halves are skipped: in "*a**b*" the first star closes at 5, not at 2.
                    ++j;
                    continue;
                }
                return j;
            }
        }
        return -1;
    }
};

}  // namespace

QList<Run> parse(QStringView text)
{
    parsed += text.size();
    Parser p{text, {}};
    p.run(0, text.size(), 0, std::nullopt);
    return p.out;
}

// Each parse adds at most twice the length of its text, one pass for each table, once its parser
// is destroyed.
qsizetype bracketSteps()
{
    return scanned;
}

qsizetype parsedLength()
{
    return parsed;
}

bool hasLink(const QList<Run>& runs)
{
    for (const auto& r : runs)
        if (r.link)
            return true;
    return false;
}

// Keeps a link's label and drops its address.
QString plainText(const QList<Run>& runs)
{
    QString out;
    for (const auto& r : runs)
        out += r.text;
    return out;
}

}  // namespace InlineMarkdown
