/*
 * Paints highlighted source line by line and handles selection, copying and sideways scrolling
 * itself. setSource() swaps the document and measures the widest line; that width drives
 * placeBar(), which sets the scroll range and the offset that painting and hit testing both apply.
 * laidOut() builds a line's layout and laid() keeps it in a bounded cache, so painting asks just
 * for the lines in the area to redraw. Lines share one height, so a y position turns into a line
 * number, and back, by plain arithmetic.
 */
#include "ui/reply/ReplyCodeArea.h"
#include "base/Text.h"

#include "ui/reply/CodeSyntaxHighlighter.h"
#include "ui/reply/CodeTextWidth.h"
#include "ui/reply/ReplyTextLayout.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLine>
#include <cmath>

namespace {

constexpr int kSide = 14;
constexpr int kTop = 12;

}  // namespace

int ReplyCodeArea::lineAdvance()
{
    return int(std::ceil(QFontMetricsF(ReplyTextLayout::codeFont()).height())) + 3;
}

ReplyCodeArea::ReplyCodeArea(const ReplyAppearance& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
}

void ReplyCodeArea::setSource(const QString& source, const QString& language)
{
    m_document = CodeSyntaxHighlighter::document(source, language);
    // Layouts are cached by line number and the selection holds line numbers, so neither may
    // survive a new document.
    m_laid.clear();
    m_selection.clear();
    // The widest line is measured without keeping its layout; lines the
    // font counts are not laid out at all.
    const CodeTextWidth code(ReplyTextLayout::codeFont());
    qreal widest = 0;
    for (qsizetype i = 0; i < lineCount(); ++i) {
        const QString& text = lineText(i);
        if (text.size() <= longestShownLine) {
            if (const std::optional<qreal> width = code.counted(text)) {
                widest = qMax(widest, *width);
                continue;
            }
        }
        // laidOut() and not laid(): measuring a long source must not push its lines through the
        // cache.
        const std::unique_ptr<QTextLayout> layout = laidOut(i);
        if (layout->lineCount() > 0)
            widest = qMax(widest, layout->lineAt(0).naturalTextWidth());
    }
    m_contentWidth = int(std::ceil(widest)) + 2 * kSide;
    // Also clamps an offset left from the earlier source to the new width.
    placeBar();
    updateGeometry();
    update();
}

qsizetype ReplyCodeArea::lineCount() const
{
    return m_document ? m_document->lines().size() : 0;
}

const QString& ReplyCodeArea::lineText(qsizetype line) const
{
    return m_document->lines().at(line).text;
}

// The cache owns the layout and may delete it when a later call inserts another, so use the
// reference at once and don't store it.
QTextLayout& ReplyCodeArea::laid(qsizetype index) const
{
    if (QTextLayout* held = m_laid.object(index))
        return *held;
    QTextLayout* layout = laidOut(index).release();
    m_laid.insert(index, layout);
    return *layout;
}

qsizetype ReplyCodeArea::shownLength(const QString& line)
{
    if (line.size() <= longestShownLine)
        return line.size();
    // If the last character kept, at index 4095, is the first half of a surrogate pair, the cut
    // moves to 4095 so the pair isn't split.
    return line[longestShownLine - 1].isHighSurrogate() ? longestShownLine - 1 : longestShownLine;
}

std::unique_ptr<QTextLayout> ReplyCodeArea::laidOut(qsizetype index) const
{
    const CodeSyntaxHighlighter::Line& line = m_document->lines().at(index);
    const qsizetype shown = shownLength(line.text);
    QString text = text::clustersCapped(line.text.left(shown));
    if (shown < line.text.size())
        text += QChar(0x2026);
    auto layout = std::make_unique<QTextLayout>(text, ReplyTextLayout::codeFont());
    QList<QTextLayout::FormatRange> formats;
    for (const auto& token : line.tokens) {
        // Leaving the loop here relies on tokens being sorted by start.
        if (token.start >= shown)
            break;
        const auto colors = CodeSyntaxHighlighter::colors(token.kind);
        QTextCharFormat format;
        format.setForeground(m_look.pick(colors.dark, colors.light));
        // A token crossing the cut is shortened: start 4090, length 20 and 4096 shown give length
        // 6.
        formats.append({int(token.start), int(qMin(token.length, shown - token.start)), format});
    }
    layout->setFormats(formats.toVector());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine l = layout->createLine();
    if (l.isValid()) {
        l.setLineWidth(1.0e6);
        l.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

int ReplyCodeArea::heightForLines(qsizetype lines)
{
    // No gap follows the last line, and an empty source counts as one line: with an advance of 20,
    // three lines take 24 + 60 - 3 = 81.
    return 2 * kTop + int(qMax<qsizetype>(1, lines)) * lineAdvance() - 3;
}

int ReplyCodeArea::contentHeight() const
{
    return heightForLines(lineCount());
}

void ReplyCodeArea::resizeEvent(QResizeEvent*)
{
    placeBar();
}

void ReplyCodeArea::placeBar()
{
    const int overflow = m_contentWidth - width();
    if (!m_bar && overflow <= 0)
        return;
    if (!m_bar) {
        // Made only for code wider than the card.
        m_bar = new QScrollBar(Qt::Horizontal, this);
        connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
            m_offset = value;
            update();
        });
    }
    m_bar->setVisible(overflow > 0);
    m_bar->setRange(0, qMax(0, overflow));
    m_bar->setPageStep(qMax(1, width()));
    m_bar->setGeometry(2, height() - 9, qMax(0, width() - 4), 8);
    scrollTo(m_offset);
}

void ReplyCodeArea::scrollTo(int offset)
{
    if (!m_bar)
        return;
    m_bar->setValue(qBound(0, offset, m_bar->maximum()));
    // Read back from the bar, so the two agree even where setValue() changed nothing and sent no
    // signal.
    m_offset = m_bar->value();
    update();
}

void ReplyCodeArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setPen(m_look.primary());
    const int advance = lineAdvance();
    const QColor selection = SkinPalette::withAlpha(m_look.link(), 0.28);
    // A redraw from y = 52 with an advance of 20 starts at line (52 - 12) / 20 = 2; one from the
    // top padding starts at 0.
    const qsizetype first = qMax(0, (event->rect().top() - kTop) / advance);
    for (qsizetype i = first; i < lineCount(); ++i) {
        const int y = kTop + int(i) * advance;
        if (y > event->rect().bottom())
            break;
        QList<QTextLayout::FormatRange> selections;
        const QString& text = lineText(i);
        if (const auto range = m_selection.range(i, int(text.size()))) {
            // Past the shown start of a long line, the selection covers its "…".
            const int shown = int(shownLength(text));
            const int end = range->second > shown ? shown + 1 : range->second;
            QTextLayout::FormatRange r;
            // A range wholly in the hidden tail marks just the "…": 4500 to 5000 with 4096 shown
            // gives start 4096 and length 1.
            r.start = qMin(range->first, shown);
            r.length = end - r.start;
            r.format.setBackground(selection);
            selections.append(r);
        }
        laid(i).draw(&painter, QPointF(kSide - m_offset, y), selections.toVector());
    }
}

TextSelection::Position ReplyCodeArea::positionAt(const QPoint& point) const
{
    if (lineCount() == 0)
        return {};
    const int advance = lineAdvance();
    // Points below the last line clamp to it, so a drag past the bottom stays in range.
    const qsizetype line = qBound(qsizetype(0), qsizetype((point.y() - kTop) / advance), lineCount() - 1);
    const QTextLayout& layout = laid(line);
    if (point.y() < kTop)
        return {line, 0};
    if (layout.lineCount() == 0)
        return {line, 0};
    // Undoes the padding and scroll offset that paintEvent() applies.
    const int at = layout.lineAt(0).xToCursor(point.x() - kSide + m_offset);
    const QString& text = lineText(line);
    // After the "…" of a long line is its end.
    return {line, at > shownLength(text) ? int(text.size()) : at};
}

void ReplyCodeArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_selection.start(positionAt(event->position().toPoint()));
    update();
}

void ReplyCodeArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_selection.extend(positionAt(event->position().toPoint()));
    update();
}

void ReplyCodeArea::mouseReleaseEvent(QMouseEvent*)
{
    // Fills the primary selection (middle-click paste) where the platform has one; the ordinary
    // clipboard is left alone.
    if (!m_selection.isEmpty() && QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

QString ReplyCodeArea::selectedText() const
{
    return m_selection.text([this](qsizetype i) { return lineText(i); });
}

void ReplyCodeArea::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && !m_selection.isEmpty()) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && lineCount() > 0) {
        m_selection.start({0, 0});
        // Uses the full length, not the shown one, so copying includes a hidden tail.
        m_selection.extend({lineCount() - 1, int(lineText(lineCount() - 1).size())});
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReplyCodeArea::wheelEvent(QWheelEvent* event)
{
    // Pixel deltas are used as they are; otherwise a wheel step of 120 becomes 30 px.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    // Purely vertical turns are ignored so that they can reach an enclosing scroll area.
    if (delta.x() == 0 || !m_bar || !m_bar->isVisible())
        return event->ignore();
    scrollTo(m_offset - delta.x());
}
