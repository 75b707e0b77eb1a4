/*
 * Breaks a text into a limited number of lines and paints them itself. Height, size hint and
 * painting all go through linesFor, so the space asked for matches what is drawn at the same
 * width. Its results are kept by width, because a layout asks for the same few widths repeatedly,
 * and they hold only for the font they were measured with.
 */
#include "ui/kit/ClampedText.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace {

// Lines kept for this many widths; a layout asks for a few.
constexpr qsizetype kKeptWidths = 4;
// Characters a line could hold at most: the widest screen of the narrowest glyphs.
constexpr qsizetype kLineCharacters = 1024;

}  // namespace

// A limit below one is raised to one.
ClampedText::ClampedText(QString text, int maxLines, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_maxLines(std::max(maxLines, 1))
{
    // Newlines become spaces so that they do not show up as breaks of their own. text() returns
    // this changed form, not the string passed in.
    m_text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList ClampedText::linesFor(int width) const
{
    for (const auto& [seen, lines] : m_lines)
        if (seen == width)
            return lines;
    QStringList lines;
    if (m_text.isEmpty())
        return lines;
    const qreal available = std::max(width, 1);
    // No more is laid out than the lines shown can hold, were every glyph a third of the average width.
    const qsizetype perLine =
        std::min<qsizetype>(kLineCharacters, width / std::max(1, fontMetrics().averageCharWidth() / 3) + 1);
    // With a width of 300 and an average character width of 9, a glyph counts as 3 pixels, so a
    // line takes up to 101 characters and two lines lay out 202.
    const QString head = m_text.left(perLine * m_maxLines);
    QTextLayout layout(head, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype end = 0;
    while (lines.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(available);
        lines.append(head.mid(line.textStart(), line.textLength()));
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The end is compared with the whole text, not with head, so text left out of the layout also
    // earns the "…". Eliding the line with the mark already added cuts further only if the two
    // together are too wide.
    if (!lines.isEmpty() && end < m_text.size())
        lines.last() = fontMetrics().elidedText(lines.last() + QStringLiteral("…"), Qt::ElideRight, int(available));
    // The entry added first is dropped, even if it was used a moment ago.
    if (m_lines.size() >= kKeptWidths)
        m_lines.removeFirst();
    m_lines.append({width, lines});
    return lines;
}

QStringList ClampedText::shownLines() const
{
    return linesFor(contentsRect().width());
}

int ClampedText::heightForWidth(int width) const
{
    // Empty text has no lines and so a height of zero.
    return int(linesFor(width).size()) * fontMetrics().lineSpacing();
}

QSize ClampedText::sizeHint() const
{
    // A line of at most 480 pixels, estimated without shaping the text.
    const int width = int(std::min<qsizetype>(fontMetrics().averageCharWidth() * m_text.size(), 480));
    return {width, heightForWidth(width)};
}

QSize ClampedText::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth(), m_text.isEmpty() ? 0 : fontMetrics().lineSpacing()};
}

void ClampedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    // drawText takes the baseline, so the first line starts one ascent below the top.
    int y = area.top() + fontMetrics().ascent();
    for (const QString& line : linesFor(area.width())) {
        painter.drawText(QPoint(area.left(), y), line);
        y += fontMetrics().lineSpacing();
    }
}

void ClampedText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The kept lines were measured with the old font and would be drawn wrongly broken. The
        // layout is then told to ask for the height again.
        m_lines.clear();
        updateGeometry();
    }
}
