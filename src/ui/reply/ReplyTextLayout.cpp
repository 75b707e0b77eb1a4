#include "ui/reply/ReplyTextLayout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <algorithm>
#include <cmath>

QFont ReplyTextLayout::bodyFont(int size, bool semibold)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(size);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont ReplyTextLayout::codeFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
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
    if (body.family() != family || family.isEmpty()) {
        family = body.family();
        extra = qMax<qreal>(0, 22 - QFontMetricsF(body).height());
    }
    return extra;
}

ReplyTextLayout::ReplyTextLayout(const QList<InlineMarkdown::Run>& runs, const Style& style)
{
    const QFont base = bodyFont(style.size, style.heading);
    int at = 0;
    for (const auto& run : runs) {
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
        const int length = int(run.text.size());
        m_formats.append({at, length, format});
        if (run.link)
            m_links.append({at, length, *run.link});
        m_text += run.text;
        at += length;
    }
    findWordBreaks();
    m_shown.reserve(m_text.size() + qsizetype(m_breaks.size()));
    int from = 0;
    for (const int at : m_breaks) {
        m_shown += QStringView(m_text).mid(from, at - from);
        m_shown += QChar(0x200B);
        from = at;
    }
    m_shown += QStringView(m_text).mid(from);
    m_shown.replace(u'\n', QChar::LineSeparator);
    for (const QTextLayout::FormatRange& range : std::as_const(m_formats)) {
        const int start = shownPosition(range.start);
        m_shownFormats.append({start, shownPosition(range.start + range.length) - start, range.format});
    }
    m_layout.setText(m_shown);
    m_layout.setFont(base);
    m_layout.setFormats(m_shownFormats.toVector());
    m_layout.setCacheEnabled(true);
    QTextOption option(style.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
}

void ReplyTextLayout::findWordBreaks()
{
    // Most text has no word that long; only then are the breaks looked for.
    int run = 0;
    bool longRun = false;
    for (const QChar c : std::as_const(m_text)) {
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
        while (tooLong && next - last > wordBreakStep) {
            int at = last + wordBreakStep;
            graphemes.setPosition(at);
            while (at < next && !graphemes.isAtBoundary())
                graphemes.setPosition(++at);
            if (at >= next)
                break;
            m_breaks.push_back(at);
            last = at;
        }
        last = int(next);
    }
    m_shownBreaks.reserve(m_breaks.size());
    for (size_t i = 0; i < m_breaks.size(); ++i)
        m_shownBreaks.push_back(m_breaks[i] + int(i));
}

int ReplyTextLayout::shownPosition(int position) const
{
    return position + int(std::upper_bound(m_breaks.begin(), m_breaks.end(), position) - m_breaks.begin());
}

int ReplyTextLayout::givenPosition(int shown) const
{
    return shown - int(std::lower_bound(m_shownBreaks.begin(), m_shownBreaks.end(), shown) - m_shownBreaks.begin());
}

int ReplyTextLayout::layout(int width)
{
    const int key = width <= 0 ? 0 : width;
    if (key == m_width)
        return m_height;
    m_width = key;
    QTextOption option = m_layout.textOption();
    option.setWrapMode(key == 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    const qreal extra = extraLeading();
    qreal y = 0;
    int lines = 0;
    m_layout.beginLayout();
    for (;;) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(key == 0 ? 1.0e6 : key);
        if (lines > 0)
            y += extra;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    m_layout.endLayout();
    m_height = m_text.isEmpty() ? int(std::ceil(QFontMetricsF(m_layout.font()).height())) : int(std::ceil(y));
    if (key == 0) {
        qreal widest = 0;
        for (int i = 0; i < m_layout.lineCount(); ++i)
            widest = qMax(widest, m_layout.lineAt(i).naturalTextWidth());
        m_idealWidth = int(std::ceil(widest));
    }
    return m_height;
}

int ReplyTextLayout::sameTopAs(const ReplyTextLayout& before) const
{
    if (before.m_width != m_width || m_width <= 0)
        return 0;
    const int lines = qMin(m_layout.lineCount(), before.m_layout.lineCount() - 1);
    int same = 0;
    for (; same < lines; ++same) {
        const QTextLine now = m_layout.lineAt(same);
        const QTextLine was = before.m_layout.lineAt(same);
        if (now.textStart() != was.textStart() || now.textLength() != was.textLength() || now.y() != was.y()
            || now.height() != was.height()
            || QStringView(m_shown).mid(now.textStart(), now.textLength())
                   != QStringView(before.m_shown).mid(was.textStart(), was.textLength()))
            break;
    }
    if (same == 0)
        return 0;
    // The formats that reach into those lines, cut at their end.
    const int end = m_layout.lineAt(same - 1).textStart() + m_layout.lineAt(same - 1).textLength();
    auto within = [end](const QList<QTextLayout::FormatRange>& formats) {
        QList<QTextLayout::FormatRange> cut;
        for (const QTextLayout::FormatRange& range : formats) {
            if (range.start >= end)
                break;
            cut.append({range.start, qMin(range.length, end - range.start), range.format});
        }
        return cut;
    };
    if (within(m_shownFormats) != within(before.m_shownFormats))
        return 0;
    if (same == m_layout.lineCount()) {
        const QTextLine last = m_layout.lineAt(same - 1);
        return int(std::floor(last.y() + last.height()));
    }
    return int(std::floor(m_layout.lineAt(same).y()));
}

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
    if (m_layout.lineCount() == 0)
        return QFontMetricsF(m_layout.font()).ascent();
    const QTextLine line = m_layout.lineAt(0);
    return line.y() + line.ascent();
}

void ReplyTextLayout::draw(QPainter* painter, const QPointF& origin, int selectionStart, int selectionEnd,
                           const QColor& selection) const
{
    QList<QTextLayout::FormatRange> selections;
    if (selectionStart >= 0 && selectionEnd > selectionStart) {
        QTextLayout::FormatRange range;
        range.start = shownPosition(selectionStart);
        range.length = shownPosition(selectionEnd) - range.start;
        range.format.setBackground(selection);
        selections.append(range);
    }
    m_layout.draw(painter, origin, selections.toVector());
}

int ReplyTextLayout::positionAt(const QPointF& point) const
{
    const int count = m_layout.lineCount();
    if (count == 0)
        return 0;
    const qreal extra = extraLeading();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (point.y() < line.y() + line.height() + extra || i == count - 1)
            return givenPosition(line.xToCursor(point.x()));
    }
    return int(m_text.size());
}

std::optional<QString> ReplyTextLayout::linkAt(const QPointF& point) const
{
    if (m_links.isEmpty())
        return std::nullopt;
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (point.y() < line.y() || point.y() >= line.y() + line.height())
            continue;
        const int c = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        if (c < line.textStart() || c >= line.textStart() + line.textLength())
            return std::nullopt;
        const qreal a = line.cursorToX(c);
        const qreal b = line.cursorToX(c + 1);
        if (point.x() < qMin(a, b) || point.x() > qMax(a, b))
            return std::nullopt;
        const int given = givenPosition(c);
        for (const Link& link : m_links) {
            if (given >= link.start && given < link.start + link.length)
                return link.url;
        }
        return std::nullopt;
    }
    return std::nullopt;
}
