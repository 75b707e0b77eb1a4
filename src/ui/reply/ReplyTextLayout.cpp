/*
 * Lays out styled inline text for painting, hit testing and selection, in segments so that long
 * text can be laid bit by bit. The constructor joins the runs into m_text, derives m_shown from it
 * with extra break chances, and cuts that into segments. A layout call then wraps segments at one
 * width, and stack places them below each other, estimating those not yet laid. Callers use
 * positions in m_text, the segments use positions in m_shown, and shownPosition and givenPosition
 * convert between them. Segments may be shared between two layouts, so a shared one is replaced
 * before it is laid again.
 */
#include "ui/reply/ReplyTextLayout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <limits>

QFont ReplyTextLayout::bodyFont(int size, bool semibold)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(size);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QStringList ReplyTextLayout::codeFamilies()
{
    return {QStringLiteral("DejaVu Sans Mono"), QGuiApplication::font().family()};
}

QString ReplyTextLayout::codeFamilyStyle()
{
    // Families holding a quote or backslash are left out, since they would end or garble the
    // quoted CSS string.
    QStringList quoted;
    for (const QString& family : codeFamilies()) {
        if (!family.contains(u'\'') && !family.contains(u'"') && !family.contains(u'\\'))
            quoted.append(u'\'' + family + u'\'');
    }
    return QStringLiteral("font-family:%1;").arg(quoted.join(u','));
}

QFont ReplyTextLayout::codeFont(int pixelSize)
{
    QFont font;
    font.setFamilies(codeFamilies());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

qreal ReplyTextLayout::extraLeading()
{
    // Recomputed when the application font changes.
    static QString family;
    static qreal extra = 0;
    const QFont body = bodyFont(14);
    // bodyFont fixes size and weight, so the family serves as the key. A 14 px font 17 high gets 5
    // extra to reach a pitch of 22; one 24 high gets 0. The statics are unguarded, so calls belong
    // on one thread.
    if (body.family() != family || family.isEmpty()) {
        family = body.family();
        extra = qMax<qreal>(0, 22 - QFontMetricsF(body).height());
    }
    return extra;
}

ReplyTextLayout::ReplyTextLayout(const QList<InlineMarkdown::Run>& runs, const Style& style)
{
    const QFont base = bodyFont(style.size, style.heading);
    // One shared format per kind of run: a text of many links holds as many
    // ranges, not as many formats.
    QHash<int, QTextCharFormat> made;
    int at = 0;
    for (const auto& run : runs) {
        // The link flag sits above the intent bits, so linked and plain runs of the same intent
        // get separate formats with their own colour.
        const int key = run.intent | (run.link ? 0x10000 : 0);
        auto found = made.constFind(key);
        if (found == made.cend()) {
            const bool code = run.intent & InlineMarkdown::code;
            const bool strong = style.heading || (run.intent & InlineMarkdown::strong);
            QTextCharFormat format;
            QFont font = code ? codeFont() : base;
            if (code)
                font.setWeight(strong ? QFont::DemiBold : QFont::Normal);
            else if (strong)
                font.setWeight(QFont::DemiBold);
            if (run.intent & InlineMarkdown::emphasized)
                font.setItalic(true);
            if (run.intent & InlineMarkdown::strikethrough)
                font.setStrikeOut(true);
            format.setFont(font, QTextCharFormat::FontPropertiesAll);
            format.setForeground(run.link ? style.link : style.text);
            if (code)
                format.setBackground(style.codeBackground);
            found = made.insert(key, format);
        }
        const QTextCharFormat& format = *found;
        const int length = int(run.text.size());
        // Formats and links are recorded in m_text positions; the runs follow each other without
        // gaps, so both lists are in ascending order.
        m_formats.append({at, length, format});
        if (run.link)
            m_links.append({at, length, *run.link});
        m_text += run.text;
        at += length;
    }
    findWordBreaks();
    // A zero width space goes in before the character at each break, which gives the wrapping a
    // place to break without a visible mark.
    m_shown.reserve(m_text.size() + qsizetype(m_breaks.size()));
    int from = 0;
    for (const int at : m_breaks) {
        m_shown += QStringView(m_text).mid(from, at - from);
        m_shown += QChar(0x200B);
        from = at;
    }
    m_shown += QStringView(m_text).mid(from);
    // One unit replaces one unit, so positions stay valid. QTextLayout starts a new line at a line
    // separator.
    m_shown.replace(u'\n', QChar::LineSeparator);
    for (const QTextLayout::FormatRange& range : std::as_const(m_formats)) {
        const int start = shownPosition(range.start);
        // Both ends are converted, so a range grows by the break characters inside it. One that
        // ends at a break takes in the inserted character, and the next starts right after it.
        m_shownFormats.append({start, shownPosition(range.start + range.length) - start, range.format});
    }
    m_font = base;
    m_option = QTextOption(style.alignment);
    m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    cutSegments();
}

void ReplyTextLayout::cutSegments()
{
    const int total = int(m_shown.size());
    const bool split = total > splitLength;
    int start = 0;
    // The loop body runs at least once, so even empty text has a segment; segmentAt and
    // firstBaseline rely on that.
    do {
        const int length = split && total - start > denseSegmentLength && dense(start) ? denseSegmentLength : segmentLength;
        const int end = split && total - start > length ? segmentEnd(start, length) : total;
        // A separator that ends a segment is counted in its length but not laid: QTextLayout would
        // open an empty line after it, while the next segment already starts a new line. The last
        // segment keeps its own, so a final newline still shows its empty line.
        const bool lineEnd = end < total && m_shown[end - 1] == QChar::LineSeparator;
        m_segments.push_back(makeSegment(start, end - start, end - start - (lineEnd ? 1 : 0)));
        start = end;
    } while (start < total);
    m_tops.assign(m_segments.size(), 0);
    m_bottoms.assign(m_segments.size(), 0);
}

bool ReplyTextLayout::dense(int start) const
{
    // Marks, joiners and other format characters, half the units or more.
    int slow = 0;
    // cutSegments asks this with more than denseSegmentLength characters left, so the window is
    // full.
    for (const QChar c : QStringView(m_shown).mid(start, denseSegmentLength)) {
        const QChar::Category category = c.category();
        slow += category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing
                        || category == QChar::Mark_SpacingCombining || category == QChar::Other_Format
                    ? 1
                    : 0;
    }
    return slow * 2 >= denseSegmentLength;
}

int ReplyTextLayout::segmentEnd(int start, int length) const
{
    // Chosen from the segment's own characters only, so that a text grown
    // at its end is cut as before: after a line end, else after a break
    // chance or a space in the second half, else at a character's edge.
    const int limit = start + length;
    // Starting the search in the second half keeps segments from becoming tiny. For a length of
    // 1000 from 0, ends from 1000 down to 501 are tried, the latest match winning.
    const int least = start + length / 2;
    for (int at = limit; at > least; --at)
        if (m_shown[at - 1] == QChar::LineSeparator)
            return at;
    for (int at = limit; at > least; --at)
        if (m_shown[at - 1] == QChar(0x200B) || m_shown[at - 1].isSpace())
            return at;
    // The window ends at limit, so its last cluster may go on beyond it. The cut is therefore made
    // before that cluster.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, m_shown.constData() + least, limit - least);
    graphemes.toEnd();
    const qsizetype edge = graphemes.toPreviousBoundary();
    if (edge > 0)
        return least + int(edge);
    // The whole second half is one cluster, so the cut falls inside it, but not between the halves
    // of a surrogate pair.
    return m_shown[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

std::shared_ptr<ReplyTextLayout::Segment> ReplyTextLayout::makeSegment(int start, int length, int laid) const
{
    auto segment = std::make_shared<Segment>();
    segment->start = start;
    segment->length = length;
    segment->laid = laid;
    // Formats are clipped to the laid part and made relative to the segment. A range from 90 to
    // 110 in a segment starting at 100 becomes start 0, length 10.
    for (const QTextLayout::FormatRange& range : m_shownFormats) {
        const int from = qMax(range.start, start);
        const int to = qMin(range.start + range.length, start + laid);
        if (to > from)
            segment->formats.append({from - start, to - from, range.format});
    }
    segment->lineEnds = int(QStringView(m_shown).mid(start, laid).count(QChar::LineSeparator));
    segment->layout.setText(m_shown.mid(start, laid));
    segment->layout.setFont(m_font);
    segment->layout.setFormats(segment->formats);
    segment->layout.setCacheEnabled(true);
    segment->layout.setTextOption(m_option);
    return segment;
}

// Takes over the leading segments of an earlier layout that are equal in place, text and formats,
// along with any lines they already hold. It stops at the first difference. Tops and height are
// not touched here; stack sets them on the next layout.
void ReplyTextLayout::keepSegmentsOf(const ReplyTextLayout& before)
{
    if (before.m_font != m_font || before.m_option.alignment() != m_option.alignment())
        return;
    for (size_t k = 0; k < m_segments.size() && k < before.m_segments.size(); ++k) {
        const Segment& now = *m_segments[k];
        const std::shared_ptr<Segment>& was = before.m_segments[k];
        if (now.start != was->start || now.length != was->length || now.laid != was->laid
            || QStringView(m_shown).mid(now.start, now.length) != QStringView(before.m_shown).mid(was->start, was->length)
            || now.formats != was->formats)
            return;
        m_segments[k] = was;
    }
}

void ReplyTextLayout::findWordBreaks()
{
    // Most text has no word that long; only then are the breaks looked for.
    int run = 0;
    bool longRun = false;
    for (const QChar c : std::as_const(m_text)) {
        // Counts characters since the last space. This cheap pass may find a run that the line
        // boundaries below split into short pieces; then no break is added.
        run = c.isSpace() ? 0 : run + 1;
        if (run > longestWord) {
            longRun = true;
            break;
        }
    }
    if (!longRun)
        return;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, m_text);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, m_text);
    int last = 0;
    for (qsizetype next = lines.toNextBoundary(); next >= 0; next = lines.toNextBoundary()) {
        const bool tooLong = next - last > longestWord;
        // Whether a piece is too long is decided once, before last moves. With a step of 20, a
        // piece of 50 gets breaks at 20 and 40, and the last 10 stay whole.
        while (tooLong && next - last > wordBreakStep) {
            int at = last + wordBreakStep;
            graphemes.setPosition(at);
            // Moves the break forward to the edge of a cluster, so marks and joined characters
            // stay together. longestCluster bounds the search.
            while (at < next && at - last < longestCluster && !graphemes.isAtBoundary())
                graphemes.setPosition(++at);
            if (at >= next)
                break;
            // Within a cluster no text has (marks without end), between two code units of a character.
            if (!graphemes.isAtBoundary() && m_text[at].isLowSurrogate() && ++at >= next)
                break;
            m_breaks.push_back(at);
            last = at;
        }
        last = int(next);
    }
    m_shownBreaks.reserve(m_breaks.size());
    // The i-th inserted character has i others before it: breaks at 30 and 60 put them at 30 and
    // 61 in m_shown.
    for (size_t i = 0; i < m_breaks.size(); ++i)
        m_shownBreaks.push_back(m_breaks[i] + int(i));
}

int ReplyTextLayout::shownPosition(int position) const
{
    // Counts the breaks at or before the position; m_breaks is ascending, as the binary search
    // needs. With breaks at 30 and 60, 29 stays 29, 30 becomes 31 and 60 becomes 62.
    return position + int(std::upper_bound(m_breaks.begin(), m_breaks.end(), position) - m_breaks.begin());
}

int ReplyTextLayout::givenPosition(int shown) const
{
    // Subtracts the inserted characters before the position. With those at 30 and 61, both 30 and
    // 31 give 30, and 62 gives 60, so an inserted character counts as the place of its break.
    return shown - int(std::lower_bound(m_shownBreaks.begin(), m_shownBreaks.end(), shown) - m_shownBreaks.begin());
}

namespace {
// A total over the layouts of all objects, beside the per-object m_segmentLayouts.
qsizetype segmentLayoutsMade = 0;
}  // namespace

qsizetype ReplyTextLayout::allSegmentLayouts()
{
    return segmentLayoutsMade;
}

void ReplyTextLayout::layoutSegment(Segment& segment, int key)
{
    ++m_segmentLayouts;
    ++segmentLayoutsMade;
    QTextOption option = m_option;
    option.setWrapMode(key == 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    segment.layout.setTextOption(option);
    const qreal extra = extraLeading();
    qreal y = 0;
    int lines = 0;
    segment.layout.beginLayout();
    for (;;) {
        QTextLine line = segment.layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(key == 0 ? 1.0e6 : key);
        if (lines > 0)
            y += extra;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    segment.layout.endLayout();
    // Marks the segment as laid for this width; other methods compare it with m_width to tell
    // whether its lines are current.
    segment.width = key;
    segment.bottom = y;
}

int ReplyTextLayout::layout(int width)
{
    int budget = std::numeric_limits<int>::max();
    return layoutSome(width, budget);
}

// Lays segments from the top until the budget, counted in characters, or the deadline runs out,
// and estimates the rest. The budget is the caller's variable, so what remains can go to another
// text. A segment is laid whole even when it overdraws: with 100 left and segments of 80, two are
// laid and -60 remains.
int ReplyTextLayout::layoutSome(int width, int& budget, QDeadlineTimer deadline)
{
    const int key = width <= 0 ? 0 : width;
    int unbounded = std::numeric_limits<int>::max();
    // An unwrapped layout ignores budget and deadline, because the ideal width below needs the
    // lines of the whole text.
    int& left = key == 0 ? unbounded : budget;
    // Repeated calls at one width cost nothing once the text is whole; otherwise they go on where
    // the budget ended.
    if (key == m_width && (m_whole || left <= 0))
        return m_height;
    m_width = key;
    for (std::shared_ptr<Segment>& segment : m_segments) {
        if (segment->width == key)
            continue;
        if (left <= 0 || (key != 0 && deadline.hasExpired()))
            break;
        // An empty segment costs 1, so it too uses up some budget.
        left -= qMax(1, segment->laid);
        // One another piece still holds is left as it is laid.
        if (segment.use_count() > 1)
            segment = makeSegment(segment->start, segment->length, segment->laid);
        layoutSegment(*segment, key);
    }
    stack();
    if (key == 0) {
        qreal widest = 0;
        for (const auto& segment : m_segments)
            for (int i = 0; i < segment->layout.lineCount(); ++i)
                widest = qMax(widest, segment->layout.lineAt(i).naturalTextWidth());
        m_idealWidth = int(std::ceil(widest));
    }
    return m_height;
}

// Recomputes tops, bottoms, m_whole and the height from the segments as they stand. It has to
// follow any change of m_width or of a segment's lines, or painting and hit testing would use old
// places.
void ReplyTextLayout::stack()
{
    const qreal extra = extraLeading();
    qreal top = 0;
    m_whole = true;
    for (size_t k = 0; k < m_segments.size(); ++k) {
        const Segment& segment = *m_segments[k];
        const bool laid = segment.width == m_width;
        m_whole = m_whole && laid;
        if (k > 0)
            top += extra;
        m_tops[k] = top;
        m_bottoms[k] = laid ? segment.bottom : estimatedBottom(segment, m_width);
        top += m_bottoms[k];
    }
    // Empty text is given the height of one line.
    m_height = m_text.isEmpty() ? int(std::ceil(QFontMetricsF(m_font).height())) : int(std::ceil(top));
}

qreal ReplyTextLayout::estimatedBottom(const Segment& segment, int key) const
{
    const qreal extra = extraLeading();
    const qreal pitch = QFontMetricsF(m_font).height() + extra;
    if (key <= 0)
        return pitch - extra;
    // Laid at another width: its lines keep their area.
    const int count = segment.layout.lineCount();
    if (segment.width > 0 && count > 0) {
        // Ten lines at width 300 become ceil(10 * 300 / 200) = 15 at width 200. The line pitch
        // comes from the old layout.
        const qreal lines = std::ceil(qreal(count) * segment.width / key);
        return (segment.bottom + extra) / count * lines - extra;
    }
    // A negative value means not measured yet. The average advance over at most 64 leading
    // characters stands in for the whole text.
    if (m_advance < 0) {
        const QStringView sample = QStringView(m_shown).left(64);
        m_advance = sample.isEmpty() ? 1 : QFontMetricsF(m_font).horizontalAdvance(sample.toString()) / sample.size();
    }
    // With an advance of 7, 1000 characters at width 350 fill 20 lines, and 3 line separators
    // raise that to 23.
    const qreal lines = segment.lineEnds + qMax<qreal>(1, std::ceil(m_advance * segment.laid / key));
    return lines * pitch - extra;
}

// Lays the segments that touch the given vertical range, and answers whether any was laid, in
// which case the height and the tops further down may have changed.
bool ReplyTextLayout::layOutWithin(qreal top, qreal bottom, QDeadlineTimer deadline)
{
    bool laid = false;
    // A segment laid shorter than its estimate brings the next into the range.
    for (bool again = true; again && !m_whole;) {
        again = false;
        for (size_t k = 0; k < m_segments.size(); ++k) {
            if (m_tops[k] > bottom || m_tops[k] + m_bottoms[k] < top || m_segments[k]->width == m_width)
                continue;
            // The deadline counts after the first segment, so a call with work in range makes
            // progress even if the time is already up.
            if (laid && deadline.hasExpired())
                return laid;
            laidSegment(k);
            laid = again = true;
        }
    }
    return laid;
}

// Gives segment k laid at the current width, laying it on demand even from const methods. Its own
// top stays, since the segments above are untouched, but those below move.
const ReplyTextLayout::Segment& ReplyTextLayout::laidSegment(size_t k) const
{
    auto* self = const_cast<ReplyTextLayout*>(this);
    std::shared_ptr<Segment>& segment = self->m_segments[k];
    if (segment->width != m_width) {
        if (segment.use_count() > 1)
            segment = makeSegment(segment->start, segment->length, segment->laid);
        self->layoutSegment(*segment, m_width);
        self->stack();
    }
    return *segment;
}

size_t ReplyTextLayout::segmentAt(qreal y) const
{
    const qreal extra = extraLeading();
    // The gap below a segment belongs to it. Points above the text give the first segment, points
    // below it the last.
    for (size_t k = 0; k + 1 < m_segments.size(); ++k)
        if (y < m_tops[k] + m_bottoms[k] + extra)
            return k;
    return m_segments.size() - 1;
}

// Answers how many pixels from the top draw the same in both layouts, so that a caller need
// repaint only below. 0 means nothing is known to match, which is also the answer when widths
// differ or one layout is not whole.
int ReplyTextLayout::sameTopAs(const ReplyTextLayout& before) const
{
    if (before.m_width != m_width || m_width <= 0 || !m_whole || !before.m_whole)
        return 0;
    // A line as drawn: where it starts in the laid text, and its place.
    struct Line {
        int start = 0;
        int length = 0;
        qreal y = 0;
        qreal height = 0;
    };
    struct Lines {
        const ReplyTextLayout& of;
        size_t segment = 0;
        int line = 0;
        // Steps over the ends of segments, so it must be called before current, which reads the
        // line without a check.
        bool valid()
        {
            while (segment < of.m_segments.size() && line >= of.m_segments[segment]->layout.lineCount()) {
                ++segment;
                line = 0;
            }
            return segment < of.m_segments.size();
        }
        bool last()
        {
            // Works on a copy, so the walk itself does not move.
            Lines after = *this;
            ++after.line;
            return !after.valid();
        }
        Line current() const
        {
            const Segment& s = *of.m_segments[segment];
            const QTextLine l = s.layout.lineAt(line);
            return {s.start + l.textStart(), l.textLength(), of.m_tops[segment] + l.y(), l.height()};
        }
    };
    Lines now{*this};
    Lines was{before};
    // Segments both hold at the same place draw alike, but for before's last.
    while (now.segment + 1 < before.m_segments.size() && now.segment < m_segments.size()
           && m_segments[now.segment] == before.m_segments[now.segment]
           && m_tops[now.segment] == before.m_tops[now.segment])
        was.segment = ++now.segment;
    std::optional<Line> lastSame;
    if (now.segment > 0 && m_segments[now.segment - 1]->layout.lineCount() > 0) {
        // The skipped segments count as equal, so their last line is the starting result in case
        // the walk finds no more.
        Lines back{*this, now.segment - 1, m_segments[now.segment - 1]->layout.lineCount() - 1};
        lastSame = back.current();
    }
    while (now.valid() && was.valid() && !was.last()) {
        const Line a = now.current();
        const Line b = was.current();
        if (a.start != b.start || a.length != b.length || a.y != b.y || a.height != b.height
            || QStringView(m_shown).mid(a.start, a.length) != QStringView(before.m_shown).mid(b.start, b.length))
            break;
        lastSame = a;
        ++now.line;
        ++was.line;
    }
    if (!lastSame)
        return 0;
    // The formats that reach into those lines, cut at their end.
    const int end = lastSame->start + lastSame->length;
    auto within = [end](const QList<QTextLayout::FormatRange>& formats) {
        QList<QTextLayout::FormatRange> cut;
        for (const QTextLayout::FormatRange& range : formats) {
            // Ranges are in ascending order, so none after this one can reach into the lines.
            if (range.start >= end)
                break;
            cut.append({range.start, qMin(range.length, end - range.start), range.format});
        }
        return cut;
    };
    // A format that differs anywhere in those lines gives up the whole result instead of
    // shortening it.
    if (within(m_shownFormats) != within(before.m_shownFormats))
        return 0;
    if (!now.valid())
        return int(std::floor(lastSame->y + lastSame->height));
    // The equal part reaches down to the next line, so the gap between is included; rounding down
    // keeps that line's first pixels out.
    return int(std::floor(now.current().y));
}

// Measures the widest unwrapped line once and keeps it, as the text does not change. Measuring
// lays the text at width 0, so a previous width is laid again afterwards. The value is rounded up,
// so a line fits when wrapped at it.
int ReplyTextLayout::idealWidth()
{
    if (m_idealWidth < 0) {
        const int previous = m_width;
        layout(0);
        if (previous > 0)
            layout(previous);
    }
    return m_idealWidth;
}

qreal ReplyTextLayout::firstBaseline() const
{
    const QTextLayout& first = m_segments.front()->layout;
    // No lines yet: the ascent of the base font stands in.
    if (first.lineCount() == 0)
        return QFontMetricsF(m_font).ascent();
    const QTextLine line = first.lineAt(0);
    return line.y() + line.ascent();
}

void ReplyTextLayout::draw(QPainter* painter, const QPointF& origin, int selectionStart, int selectionEnd,
                           const QColor& selection, const QRectF& clip) const
{
    // With no selection both ends are 0, so the test for end > start below fails in each segment.
    const int from = selectionStart >= 0 && selectionEnd > selectionStart ? shownPosition(selectionStart) : 0;
    const int to = selectionStart >= 0 && selectionEnd > selectionStart ? shownPosition(selectionEnd) : 0;
    for (size_t k = 0; k < m_segments.size(); ++k) {
        const Segment& segment = *m_segments[k];
        const QPointF at = origin + QPointF(0, m_tops[k]);
        // A segment not laid at the current width is left blank, since its lines would not fit the
        // stacked places. An invalid clip means no culling.
        if (segment.width != m_width || (clip.isValid() && (at.y() > clip.bottom() || at.y() + m_bottoms[k] < clip.top())))
            continue;
        QList<QTextLayout::FormatRange> selections;
        const int start = qMax(from, segment.start);
        const int end = qMin(to, segment.start + segment.laid);
        if (end > start) {
            QTextLayout::FormatRange range;
            // Selection positions are relative to the segment: shown 90 to 130 in a segment from
            // 100 with 50 laid gives start 0, length 30.
            range.start = start - segment.start;
            range.length = end - start;
            range.format.setBackground(selection);
            selections.append(range);
        }
        segment.layout.draw(painter, at, selections, clip);
    }
}

int ReplyTextLayout::positionAt(const QPointF& point) const
{
    const size_t k = segmentAt(point.y());
    const Segment& segment = laidSegment(k);
    const int count = segment.layout.lineCount();
    if (count == 0)
        return 0;
    // Read after laidSegment, which may have restacked the segments.
    const qreal y = point.y() - m_tops[k];
    const qreal extra = extraLeading();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = segment.layout.lineAt(i);
        // The gap under a line counts as that line, and a point below the last line falls to the
        // last, so dragging past the text still gives a position.
        if (y < line.y() + line.height() + extra || i == count - 1)
            return givenPosition(segment.start + line.xToCursor(point.x()));
    }
    return int(m_text.size());
}

// Stricter than positionAt: a point in the gap between lines or beside the text hits no link.
std::optional<QString> ReplyTextLayout::linkAt(const QPointF& point) const
{
    if (m_links.isEmpty())
        return std::nullopt;
    const size_t k = segmentAt(point.y());
    const Segment& segment = laidSegment(k);
    const qreal y = point.y() - m_tops[k];
    for (int i = 0; i < segment.layout.lineCount(); ++i) {
        const QTextLine line = segment.layout.lineAt(i);
        if (y < line.y() || y >= line.y() + line.height())
            continue;
        const int c = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        if (c < line.textStart() || c >= line.textStart() + line.textLength())
            return std::nullopt;
        // In right-to-left text the character's end lies left of its start, hence the qMin and
        // qMax below.
        const qreal a = line.cursorToX(c);
        const qreal b = line.cursorToX(c + 1);
        if (point.x() < qMin(a, b) || point.x() > qMax(a, b))
            return std::nullopt;
        // Links are stored in m_text positions, so the segment's start is added and the inserted
        // breaks are taken out before comparing.
        const int given = givenPosition(segment.start + c);
        for (const Link& link : m_links) {
            if (given >= link.start && given < link.start + link.length)
                return link.url;
        }
        return std::nullopt;
    }
    return std::nullopt;
}
