/*
 * Turns reply markdown into a flat list of blocks, and can carry on when the text grows.
 * ReplyBlockStream splits the text into line offsets, and ReplyBlockParserRun walks them,
 * collecting lines in one open block until something ends it. Open fences are handled first, then
 * new fences, tables and rules; what remains goes to prose(). Along the way the run records
 * checkpoints, and update() drops those too near the end, cuts the blocks back to the last one
 * left and parses again from there.
 */
#include "markdown/ReplyBlock.h"

#include "base/IcuRegex.h"

#include <unicode/uchar.h>

namespace {

// Tab and the Unicode space separators; line breaks are not trimmed.
bool isTrimSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimView(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimSpace(text[start]))
        ++start;
    while (end > start && isTrimSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool isWhiteSpace(QChar c)
{
    return c.isSpace();
}

const IcuRegex& attachedFence()
{
    // A fence stuck to the end of a text line, as in "示例：```cpp". It needs a space or punctuation
    // mark before it and a language word up to the line's end, so neither "foo```cpp" nor "see
    // ```" matches.
    static const IcuRegex regex(QStringLiteral("([\\s。！？：，；.!?:;,])(`{3,}|~{3,})([A-Za-z0-9_+#.\\-]+)$"));
    return regex;
}

const IcuRegex& blockStart()
{
    static const IcuRegex regex(
        QStringLiteral("^(?:>|#{1,6}(?:\\s|$)|(?:[-+*]|[0-9]{1,9}[.)])(?:\\s|$))"));
    return regex;
}

// The block-start pattern, looked for only where a line may match it.
bool startsBlock(QStringView t)
{
    if (t.isEmpty())
        return false;
    // Must list every character blockStart() can begin with: a new alternative in that pattern has
    // no effect until its first character is let through here.
    const QChar c = t[0];
    if (c != u'>' && c != u'#' && c != u'-' && c != u'+' && c != u'*' && !(c >= u'0' && c <= u'9'))
        return false;
    return blockStart().contains(t);
}

struct Fence {
    QString prefix;
    QString marker;
    QString language;
};

QString firstWord(QStringView rest)
{
    qsizetype i = 0;
    while (i < rest.size() && isWhiteSpace(rest[i]))
        ++i;
    qsizetype j = i;
    while (j < rest.size() && !isWhiteSpace(rest[j]))
        ++j;
    return rest.mid(i, j - i).toString();
}

std::optional<Fence> openingFence(QStringView line)
{
    const QStringView t = trimView(line);
    if (!t.contains(u"```") && !t.contains(u"~~~"))
        return std::nullopt;
    if (t.startsWith(u"```") || t.startsWith(u"~~~")) {
        const QChar c = t[0];
        qsizetype n = 0;
        while (n < t.size() && t[n] == c)
            ++n;
        const QStringView rest = t.mid(n);
        // Backticks after the run mean inline code on one line, as in "```a```". Tilde fences have
        // no such limit.
        if (c == u'`' && rest.contains(u'`'))
            return std::nullopt;
        // The whole run is kept, because the closing line must be at least as long: "````" is not
        // closed by "```".
        return Fence{QString(), t.left(n).toString(), firstWord(rest)};
    }
    const auto match = attachedFence().firstMatch(t);
    if (!match)
        return std::nullopt;
    const auto run = match->groups.value(1);
    const auto lang = match->groups.value(2);
    return Fence{trimView(t.left(run.first)).toString(), t.mid(run.first, run.second - run.first).toString(),
                 t.mid(lang.first, lang.second - lang.first).toString()};
}

std::optional<QString> listMarker(QStringView token)
{
    if (token == u"-" || token == u"*" || token == u"+")
        return QStringLiteral("\u2022");
    // Counted in code points, so a digit outside the BMP is one. The limits include the delimiter:
    // "1." has two points, and at most eight numeric characters may precede it. Any Unicode
    // numeric type counts, not only 0 to 9.
    const QList<uint> points = token.toUcs4();
    if (points.size() < 2 || points.size() > 9)
        return std::nullopt;
    if (points.last() != '.' && points.last() != ')')
        return std::nullopt;
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        if (u_getIntPropertyValue(UChar32(points[i]), UCHAR_NUMERIC_TYPE) == U_NT_NONE)
            return std::nullopt;
    }
    return token.toString();
}

bool isRule(QStringView t)
{
    if (t.isEmpty())
        return false;
    const QChar c = t[0];
    if (c != u'-' && c != u'*' && c != u'_')
        return false;
    int count = 0;
    // Blanks between the marks are allowed: "- - -" counts 3 and is a rule, while "--" is too
    // short and "-*-" mixes marks.
    for (QChar x : t) {
        if (x == c)
            ++count;
        else if (!isWhiteSpace(x))
            return false;
    }
    return count >= 3;
}

}  // namespace

std::optional<QStringList> ReplyTable::cells(QStringView line, bool requirePipe)
{
    const QStringView t = trimView(line);
    if (!t.contains(u'|')) {
        if (requirePipe)
            return std::nullopt;
        return QStringList{t.toString()};
    }
    QStringList out;
    QString current;
    bool split = false;
    qsizetype i = 0;
    while (i < t.size()) {
        const QChar c = t[i];
        if (c == u'|') {
            out.append(trimView(current).toString());
            current.clear();
            split = true;
            ++i;
        } else if (c == u'\\') {
            if (i + 1 >= t.size()) {
                current.append(c);
                ++i;
            } else {
                // Only an escaped pipe loses its backslash. Other pairs are copied whole, so an
                // escaped backtick does not start a code span.
                if (t[i + 1] != u'|')
                    current.append(c);
                current.append(t[i + 1]);
                i += 2;
            }
        } else if (c == u'`') {
            // Pipes inside a code span do not split: "a | `x|y` | b" has three cells. The span
            // closes at a run of exactly n backticks; without one, the run is plain text and
            // scanning goes on right after it.
            qsizetype n = 0;
            while (i + n < t.size() && t[i + n] == u'`')
                ++n;
            current.append(t.mid(i, n));
            const qsizetype after = i + n;
            qsizetype j = after;
            qsizetype close = -1;
            while (j < t.size()) {
                if (t[j] != u'`') {
                    ++j;
                    continue;
                }
                qsizetype k = 0;
                while (j + k < t.size() && t[j + k] == u'`')
                    ++k;
                if (k == n) {
                    close = j;
                    break;
                }
                j += k;
            }
            if (close >= 0) {
                QString span = t.mid(after, close + n - after).toString();
                span.replace(QStringLiteral("\\|"), QStringLiteral("|"));
                current.append(span);
                i = close + n;
            } else {
                i = after;
            }
        } else {
            current.append(c);
            ++i;
        }
    }
    if (!split) {
        if (requirePipe)
            return std::nullopt;
        return QStringList{current};
    }
    // The outer pipes make no cells: "| a | b |" collects "", "a", "b" and then loses the first.
    // The test on current keeps the last cell of "a | \|", which also ends in a pipe. A lone "|"
    // leaves nothing and gives none.
    if (!(current.isEmpty() && t.endsWith(u'|')))
        out.append(trimView(current).toString());
    if (t.startsWith(u'|') && !out.isEmpty())
        out.removeFirst();
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<ReplyTable> ReplyTable::make(QStringView headerLine, QStringView delimiter)
{
    if (!delimiter.contains(u'-'))
        return std::nullopt;
    const auto delimiters = cells(delimiter, true);
    const auto header = cells(headerLine, true);
    if (!delimiters || !header || delimiters->size() != header->size())
        return std::nullopt;
    ReplyTable table;
    for (const QString& cell : *delimiters) {
        QStringView rest(cell);
        // The leading colon is removed before the trailing one is looked for, so a lone ":" is not
        // counted twice and fails as empty. ":-:" is center, "-:" trailing, and both "-" and ":-"
        // are leading.
        const bool leading = rest.startsWith(u':');
        if (leading)
            rest = rest.mid(1);
        const bool trailing = rest.endsWith(u':');
        if (trailing)
            rest.chop(1);
        if (rest.isEmpty())
            return std::nullopt;
        for (QChar c : rest) {
            if (c != u'-')
                return std::nullopt;
        }
        if (leading && trailing)
            table.columns.append(Alignment::center);
        else if (trailing)
            table.columns.append(Alignment::trailing);
        else
            table.columns.append(Alignment::leading);
    }
    table.header = *header;
    return table;
}

// One pass of the line loop over the stream's lines from a checkpoint.
struct ReplyBlockParserRun {
    ReplyBlockStream& s;
    // Lines of the open block; empty means no block is open, and style then has no influence.
    QStringList working;
    ReplyBlock::Style style;
    double pendingGap = 0;
    bool breakFlag = false;
    std::optional<QString> fence;

    QStringView line(qsizetype i) const
    {
        const auto& l = s.m_lines[i];
        return QStringView(s.m_text).mid(l.start, l.length);
    }

    void takeGap()
    {
        // Call after flush(): the block before still needs its own pendingGap and must already be
        // in the list. The first block gets 0, one after a break 10, others 3.
        pendingGap = s.m_blocks.isEmpty() ? 0 : (breakFlag ? 10 : 3);
        breakFlag = false;
    }

    void flush()
    {
        if (!working.isEmpty())
            s.m_blocks.append(ReplyBlock{style, working.join(u'\n'), pendingGap});
        working.clear();
    }

    void prose(QStringView l)
    {
        const QStringView t = trimView(l);
        if (t.isEmpty()) {
            flush();
            breakFlag = true;
            style = ReplyBlock::Style();
            return;
        }
        if (t.startsWith(u'#')) {
            qsizetype n = 0;
            while (n < t.size() && t[n] == u'#')
                ++n;
            const QStringView rest = t.mid(n);
            // "#tag", a bare "##" and seven or more marks fail here and stay paragraph text.
            if (n <= 6 && !rest.isEmpty() && rest[0] == u' ') {
                flush();
                style = ReplyBlock::Style::heading(int(n));
                takeGap();
                working.append(rest.mid(1).toString());
                flush();
                breakFlag = true;
                return;
            }
            paragraph(l);
            return;
        }
        const qsizetype space = t.indexOf(u' ');
        if (space >= 0) {
            if (const auto marker = listMarker(t.left(space))) {
                qsizetype spaces = 0;
                while (spaces < l.size() && l[spaces] == u' ')
                    ++spaces;
                flush();
                // Two leading spaces make one level, up to 4: five spaces give 2, ten give 4. They
                // are counted on the untrimmed line, and tabs do not count.
                style = ReplyBlock::Style::item(*marker, int(qMin<qsizetype>(spaces / 2, 4)));
                takeGap();
                working.append(t.mid(space + 1).toString());
                return;
            }
        }
        if (t.startsWith(u"> ")) {
            const QString quoted = t.mid(2).toString();
            if (style.kind == ReplyBlock::Kind::quote && !working.isEmpty()) {
                working.append(quoted);
            } else {
                flush();
                style = ReplyBlock::Style::of(ReplyBlock::Kind::quote);
                takeGap();
                working.append(quoted);
            }
            return;
        }
        // An indented line continues the open item; without indentation it would start a
        // paragraph.
        if (style.kind == ReplyBlock::Kind::item && !l.isEmpty() && isWhiteSpace(l[0]) && !working.isEmpty()) {
            working.append(t.toString());
            return;
        }
        paragraph(l);
    }

    void paragraph(QStringView l)
    {
        if (style.kind == ReplyBlock::Kind::paragraph && !working.isEmpty()) {
            working.append(l.toString());
            return;
        }
        flush();
        style = ReplyBlock::Style();
        takeGap();
        working.append(l.toString());
    }

    // The cells of a row of the open table, or none where the line ends it.
    static std::optional<QStringList> row(QStringView r)
    {
        const QStringView t = trimView(r);
        if (t.isEmpty() || isRule(t) || startsBlock(t) || openingFence(r))
            return std::nullopt;
        // A line without a pipe is still a row, of one cell.
        return ReplyTable::cells(r, false);
    }

    // Adds the rows from line j on to the table of the last block; answers
    // the line that ended it. Each row's line is a place to resume at.
    qsizetype collectRows(qsizetype j)
    {
        const qsizetype count = s.m_lines.size();
        // This reference points into m_blocks, so no block may be appended while the loop runs.
        ReplyTable& table = s.m_blocks.last().style.table;
        const qsizetype width = table.header.size();
        while (j < count) {
            s.m_checkpoints.append({j, s.m_blocks.size(), breakFlag, table.rows.size()});
            auto cells = row(line(j));
            if (!cells)
                break;
            // Rows are fitted to the header: with three columns, "a|b" gains an empty cell and a
            // fourth cell is dropped.
            while (cells->size() < width)
                cells->append(QString());
            if (cells->size() > width)
                cells->resize(width);
            table.rows.append(std::move(*cells));
            ++j;
        }
        return j;
    }

    void run(qsizetype from, bool inTable)
    {
        const qsizetype count = s.m_lines.size();
        qsizetype i = inTable ? collectRows(from) : from;
        while (i < count) {
            // Only here can parsing resume without saved lines, style or fence. A long paragraph
            // or code block therefore has one checkpoint, at its start.
            if (!fence && working.isEmpty())
                s.m_checkpoints.append({i, s.m_blocks.size(), breakFlag});
            const QStringView l = line(i);
            const QStringView t = trimView(l);
            if (fence) {
                const QChar c = fence->at(0);
                // A closing line holds nothing but the fence character, so "```cpp" inside an open
                // block is kept as code.
                bool closes = t.startsWith(*fence);
                for (QChar x : t) {
                    if (x != c) {
                        closes = false;
                        break;
                    }
                }
                if (closes) {
                    // flush() skips an empty list; one empty line makes an empty code block
                    // appear.
                    if (working.isEmpty())
                        working.append(QString());
                    flush();
                    style = ReplyBlock::Style();
                    breakFlag = true;
                    fence.reset();
                } else {
                    working.append(l.toString());
                }
                ++i;
                continue;
            }
            if (const auto opening = openingFence(l)) {
                if (!opening->prefix.isEmpty())
                    prose(opening->prefix);
                flush();
                style = ReplyBlock::Style::code(opening->language);
                takeGap();
                // Code gets 8 with or without a break before it; takeGap() is still needed to
                // clear breakFlag.
                if (!s.m_blocks.isEmpty())
                    pendingGap = 8;
                fence = opening->marker;
                ++i;
                continue;
            }
            // The header is recognised only together with the delimiter line below it, so the last
            // line cannot start a table. Lines such as "- a | b" are left to prose().
            if (i + 1 < count && l.contains(u'|') && !isRule(t) && !startsBlock(t)) {
                if (auto table = ReplyTable::make(l, line(i + 1))) {
                    flush();
                    takeGap();
                    s.m_blocks.append(ReplyBlock{ReplyBlock::Style::ofTable(std::move(*table)), QString(), pendingGap});
                    style = ReplyBlock::Style::of(ReplyBlock::Kind::table);
                    i = collectRows(i + 2);
                    continue;
                }
            }
            if (isRule(t)) {
                flush();
                style = ReplyBlock::Style::of(ReplyBlock::Kind::rule);
                takeGap();
                // Appended directly, since a rule has no lines and flush() would drop it.
                s.m_blocks.append(ReplyBlock{style, QString(), pendingGap});
                ++i;
                continue;
            }
            prose(l);
            ++i;
        }
        // A fence still open at the end of the text gives a code block too, so code shows before
        // its closing line arrives.
        if (fence && working.isEmpty())
            working.append(QString());
        flush();
    }
};

void ReplyBlockStream::splitFrom(qsizetype offset)
{
    const qsizetype n = m_text.size();
    qsizetype start = offset;
    for (qsizetype i = offset; i < n; ++i) {
        const QChar c = m_text[i];
        if (c == u'\n' || c == u'\r') {
            m_lines.append({start, i - start});
            if (c == u'\r' && i + 1 < n && m_text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // The rest after the last break is a line even when empty: "a\n" has two lines and "" has one.
    m_lines.append({start, n - start});
}

void ReplyBlockStream::parseFrom(const Checkpoint& start)
{
    // A table checkpoint counts the table's own block, so after this cut the table is the last
    // block and only its rows need trimming.
    m_blocks.resize(start.blocks);
    ReplyBlockParserRun run{*this, {}, {}, 0, start.breakFlag, std::nullopt};
    const bool inTable = start.tableRows >= 0;
    if (inTable) {
        m_blocks.last().style.table.rows.resize(start.tableRows);
        run.style = ReplyBlock::Style::of(ReplyBlock::Kind::table);
    }
    run.run(start.line, inTable);
}

qsizetype ReplyBlockStream::update(const QString& text)
{
    // Resume only when the old text is a prefix and a checkpoint lies before
    // its last line (that line may still grow, and tables look one line ahead).
    if (!m_lines.isEmpty() && text.size() >= m_text.size() && text.startsWith(m_text)) {
        const qsizetype limit = m_lines.size() - 2;
        while (!m_checkpoints.isEmpty() && m_checkpoints.last().line > limit)
            m_checkpoints.removeLast();
        if (!m_checkpoints.isEmpty()) {
            // Taken off the list because the new run records the same place again. A text of one
            // line has no checkpoint left here and is parsed afresh.
            const Checkpoint from = m_checkpoints.takeLast();
            const qsizetype offset = m_lines[from.line].start;
            m_text = text;
            m_lines.resize(from.line);
            splitFrom(offset);
            parseFrom(from);
            // Resumed within a table, the table itself may have grown.
            return from.tableRows >= 0 ? from.blocks - 1 : from.blocks;
        }
    }
    m_text = text;
    m_lines.clear();
    m_checkpoints.clear();
    splitFrom(0);
    parseFrom(Checkpoint{});
    return 0;
}

QList<ReplyBlock> ReplyBlock::parse(QStringView text)
{
    ReplyBlockStream stream;
    stream.update(text.toString());
    return stream.blocks();
}
