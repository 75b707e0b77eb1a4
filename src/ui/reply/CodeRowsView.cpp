/*
 * Paints diff rows whose data and top offsets are read through pointers, so rowsChanged has to be
 * called after they change. Painting finds the exposed rows by binary search in the tops and draws
 * each code row with a text layout that shaped() makes on demand and keeps by row index. The mouse
 * handlers turn a point into a row with rowAt or codeRowAt and into a character with positionAt.
 * The selection is an anchor and a cursor within one row, set through setSelection except while a
 * drag moves the cursor.
 */
#include "ui/reply/CodeRowsView.h"
#include "base/Text.h"

#include "ui/reply/ReplyCodeArea.h"
#include "ui/reply/ReplyTextLayout.h"
#include "ui/reply/ThinkingInk.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

namespace {

constexpr int inset = 7;
constexpr int spacing = 4;
constexpr int markerWidth = 10;

// Starts from the application's font, so settings other than family, size and weight carry over.
QFont styled(const QStringList& families, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A line of code sits in its row as one line of rich text centred in the
// row, as a label draws it: where the line lies in the text's box, and how
// much taller that box is than the line.
struct CodeBox {
    QPointF offset;
    qreal extra = 0;
};

// Measures a one-letter document without margins: the offset is the block's corner plus the line's
// place in it, and the extra is what the document's height has over the line's.
CodeBox codeBox(const QFont& font)
{
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setPlainText(QStringLiteral("x"));
    const qreal height = doc.documentLayout()->documentSize().height();
    const QTextBlock block = doc.firstBlock();
    const QRectF box = doc.documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineAt(0);
    return {{box.x() + line.x(), box.y() + line.y()}, height - line.height()};
}

}  // namespace

CodeRowsView::CodeRowsView(Layout layout, Colours colours, QWidget* parent)
    : QWidget(parent), m_layout(std::move(layout)), m_colours(std::move(colours)),
      m_codeFont(styled(ReplyTextLayout::codeFamilies() << QStringLiteral("monospace"), 13)),
      m_numberFont(styled(ReplyTextLayout::codeFamilies() << QStringLiteral("monospace"), 11)),
      m_markerFont(styled(ReplyTextLayout::codeFamilies() << QStringLiteral("monospace"), 12, QFont::DemiBold))
{
    setObjectName(QStringLiteral("CodeRows"));
    setAutoFillBackground(false);
    // Without tracking, move events come only while a button is held, and neither the cursor shape
    // nor pointerRowChanged would follow a bare hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    if (m_layout.opaque) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Rows are drawn from the top left: a taller column paints only its new part.
        setAttribute(Qt::WA_StaticContents);
    }
}

// rowRect and rowAt add these heights to the given tops: tops set closer make rows overlap, and
// tops set wider leave gaps that belong to no row.
int CodeRowsView::rowHeight(const DiffRow& row)
{
    if (row.foldedRange)
        return 25;
    return row.kind == DiffLineKind::header ? 22 : 20;
}

// Has to equal the x that paintRow reaches after its number and marker columns, since clicks are
// measured from here. With a gutter of 30 it is 7 + 30 + 4 = 41, and in dual mode 41 + 30 + 4 + 10
// + 4 = 89.
int CodeRowsView::codeLeft() const
{
    return inset + m_layout.gutter + spacing + (m_layout.dual ? m_layout.gutter + spacing + markerWidth + spacing : 0);
}

QRect CodeRowsView::rowRect(qsizetype index) const
{
    if (index < 0 || index >= m_layout.rows->size())
        return {};
    return {0, (*m_layout.tops)[index], width(), rowHeight((*m_layout.rows)[index])};
}

// Needs ascending tops. With a header and two code rows at 0, 22 and 42, y = 30 finds 42 as the
// first greater top and steps back to row 1; y = 62 steps back to row 2, which ends there, and so
// gives no row.
std::optional<qsizetype> CodeRowsView::rowAt(int y) const
{
    const QList<int>& tops = *m_layout.tops;
    auto after = std::upper_bound(tops.cbegin(), tops.cend(), y);
    if (after == tops.cbegin())
        return std::nullopt;
    const qsizetype index = (after - tops.cbegin()) - 1;
    if (y >= tops[index] + rowHeight((*m_layout.rows)[index]))
        return std::nullopt;
    return index;
}

// Fold and header rows count as no row here, which keeps the selection, the word search and the
// context menu off them.
std::optional<qsizetype> CodeRowsView::codeRowAt(int y) const
{
    const std::optional<qsizetype> index = rowAt(y);
    if (!index)
        return std::nullopt;
    const DiffRow& row = (*m_layout.rows)[*index];
    if (row.foldedRange || row.kind == DiffLineKind::header)
        return std::nullopt;
    return index;
}

// Drops what was derived from the rows from `first` on. Layouts are keyed by index, so one left
// behind would paint the old text in the new row.
void CodeRowsView::rowsChanged(qsizetype first)
{
    for (auto it = m_shaped.begin(); it != m_shaped.end();)
        it = it.key() >= first ? m_shaped.erase(it) : std::next(it);
    // A selection lasts while its row keeps its text.
    if (m_selectionRow && *m_selectionRow >= first
        && (*m_selectionRow >= m_layout.rows->size() || (*m_layout.rows)[*m_selectionRow].text != m_selectionText))
        setSelection(std::nullopt, 0, 0);
    if (m_hovered && *m_hovered >= first)
        m_hovered.reset();
    // Cleared without a signal, so the next mouse move onto a row is reported even if its index is
    // the same as before.
    if (m_pointerRow && *m_pointerRow >= first)
        m_pointerRow.reset();
    // The rectangle reaches past the widget's bottom and is clipped, so it covers everything below
    // the row's top. If rows were only cut from the end there is no such top, and the whole widget
    // is repainted.
    if (first < m_layout.rows->size())
        update(QRect(0, (*m_layout.tops)[first], width(), height()));
    else
        update();
}

// The value is compared with the rows' new line numbers, not their indices, so the affected rows
// are not known here and everything is repainted.
void CodeRowsView::setSelectedLine(std::optional<qsizetype> line)
{
    if (line == m_selectedLine)
        return;
    m_selectedLine = line;
    update();
}

void CodeRowsView::setHovered(std::optional<qsizetype> row)
{
    if (row == m_hovered)
        return;
    if (m_hovered)
        update(rowRect(*m_hovered));
    m_hovered = row;
    if (m_hovered)
        update(rowRect(*m_hovered));
}

QString CodeRowsView::shownText(const QString& text)
{
    const qsizetype shown = ReplyCodeArea::shownLength(text);
    if (shown == text.size())
        return text::clustersCapped(text);
    return text::clustersCapped(text.left(shown)) + QChar(0x2026);
}

// The reference points into the hash and holds only until the next insertion or removal, so use it
// before shaping another row.
const CodeRowsView::Shaped& CodeRowsView::shaped(qsizetype index)
{
    auto it = m_shaped.find(index);
    if (it != m_shaped.end())
        return *it;
    const DiffRow& row = (*m_layout.rows)[index];
    Shaped made;
    const qsizetype shown = ReplyCodeArea::shownLength(row.text);
    // An empty row is laid out as one space; positionAt limits its result to the real length, so a
    // click there still gives 0.
    made.layout = std::make_shared<QTextLayout>(row.text.isEmpty() ? QStringLiteral(" ") : shownText(row.text), m_codeFont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    made.layout->setTextOption(option);
    // Keeps the shaped glyphs, so painting the row again shapes nothing.
    made.layout->setCacheEnabled(true);
    made.colours = row.text.isEmpty() ? QList<QTextLayout::FormatRange>() : m_colours(index);
    // The ranges refer to the whole text and could run onto the ellipsis. With 100 characters
    // shown, a range of 30 from 90 is cut to 10, and one starting at 100 is dropped.
    if (shown < row.text.size()) {
        QList<QTextLayout::FormatRange> kept;
        for (QTextLayout::FormatRange range : std::as_const(made.colours))
            if (range.start < shown) {
                range.length = int(qMin<qsizetype>(range.length, shown - range.start));
                kept.append(range);
            }
        made.colours = kept;
    }
    made.layout->setFormats(made.colours);
    made.layout->beginLayout();
    QTextLine line = made.layout->createLine();
    line.setPosition(QPointF(0, 0));
    made.layout->endLayout();
    // A fallback font (for CJK, say) makes the line taller.
    static const CodeBox place = codeBox(m_codeFont);
    // A line of 15 with an extra of 2 in a row of 20 leaves 3 over, so it moves down by 1 and 2
    // stay below. A line taller than its row is not moved up.
    const qreal height = line.height() + place.extra;
    // On a whole pixel, as a label sets it: an odd pixel goes below the line.
    made.origin = place.offset + QPointF(0, qFloor(qMax<qreal>((rowHeight(row) - height) / 2, 0)));
    ++m_layoutsMade;
    return *m_shaped.insert(index, std::move(made));
}

void CodeRowsView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    if (m_layout.opaque)
        painter.fillRect(exposed, m_layout.background);
    const QList<int>& tops = *m_layout.tops;
    auto first = std::upper_bound(tops.cbegin(), tops.cend(), exposed.top());
    // The top just before the first one beyond the exposed edge belongs to the row which that edge
    // cuts. The lower bound of 0 covers an empty list and an edge above the first row.
    qsizetype index = qMax<qsizetype>(0, (first - tops.cbegin()) - 1);
    for (; index < tops.size() && tops[index] <= exposed.bottom(); ++index)
        paintRow(painter, index);
    // Rows far from the view are laid out again when they come back.
    if (m_shaped.size() > 600) {
        // With 5000 to 5600 exposed, layouts of rows whose tops lie from 3000 to 7600 stay. This
        // runs after the painting loop, so no layout in use is dropped.
        const int margin = 2000;
        for (auto it = m_shaped.begin(); it != m_shaped.end();) {
            const int top = tops[it.key()];
            it = top < exposed.top() - margin || top > exposed.bottom() + margin ? m_shaped.erase(it) : std::next(it);
        }
    }
}

void CodeRowsView::paintRow(QPainter& painter, qsizetype index)
{
    const DiffRow& row = (*m_layout.rows)[index];
    const QRect box = rowRect(index);
    const ReplyAppearance& look = m_layout.look;
    if (row.foldedRange)
        return;  // the owner's fold button
    if (row.kind == DiffLineKind::header) {
        painter.setFont(m_numberFont);
        painter.setPen(look.secondary());
        painter.drawText(box.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, row.text);
        return;
    }
    const bool removed = row.kind == DiffLineKind::removed;
    const bool added = row.kind == DiffLineKind::added;
    // Two empty optionals compare equal, so without the first test every row lacking a new number
    // would look selected while no line is.
    const bool selected = m_selectedLine && row.newNumber == m_selectedLine;
    const QColor accent = added ? look.pick(0x74D59E, 0x18814B) : look.pick(0xFF9B9B, 0xB03943);
    QColor fill = added ? look.pick(0x162D24, 0xF1F9F4) : look.pick(0x372227, 0xFDF2F2);
    if (!removed && !added)
        fill = Qt::transparent;
    // The selection and hover tints lie over the row's own tint.
    const double over = selected ? 0.12 : m_hovered == index ? 0.045 : 0;
    // Mixes the tint in by hand to get an opaque colour. At 0.12, a channel of 0.2 under a tint of
    // 0.6 becomes 0.176 + 0.072 = 0.248. A row without a tint of its own mixes with the layout's
    // background.
    if (over > 0) {
        const QColor tint = look.link();
        const QColor base = fill.alpha() == 0 ? m_layout.background : fill;
        fill = QColor::fromRgbF(base.redF() * (1 - over) + tint.redF() * over,
                                base.greenF() * (1 - over) + tint.greenF() * over,
                                base.blueF() * (1 - over) + tint.blueF() * over);
    }
    if (fill.alpha() != 0)
        painter.fillRect(box, fill.rgb());
    if (removed || added)
        painter.fillRect(QRect(box.left(), box.top(), 3, box.height()), accent.rgb());

    painter.setFont(m_numberFont);
    painter.setPen(SkinPalette::withAlpha(look.primary(), selected ? 0.9 : 0.47));
    int x = inset;
    // x moves on even when the row lacks the number, so the later columns stay aligned and the
    // code starts at codeLeft().
    auto number = [&](std::optional<qsizetype> n) {
        if (n)
            painter.drawText(QRect(x, box.top(), m_layout.gutter, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(*n));
        x += m_layout.gutter + spacing;
    };
    if (m_layout.dual)
        number(row.oldNumber);
    if (m_layout.pickable && row.newNumber)
        x += m_layout.gutter + spacing;
    else
        number(row.newNumber);
    if (m_layout.dual) {
        if (removed || added) {
            painter.setFont(m_markerFont);
            painter.setPen(accent);
            painter.drawText(QRect(x, box.top(), markerWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             removed ? QStringLiteral("\u2212") : QStringLiteral("+"));
        }
        x += markerWidth + spacing;
    }

    const Shaped& code = shaped(index);
    QList<QTextLayout::FormatRange> selection;
    // The selection goes to the draw call as a format of its own, so changing it repaints the kept
    // layout without shaping the text again.
    if (m_selectionRow == index && m_anchor != m_cursor) {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QTextLayout::FormatRange range;
        range.start = int(qMin(m_anchor, m_cursor));
        range.length = int(qAbs(m_cursor - m_anchor));
        range.format.setBackground(palette().brush(group, QPalette::Highlight));
        range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        selection.append(range);
    }
    painter.setPen(look.primary());
    code.layout->draw(&painter, QPointF(x, box.top()) + code.origin, selection);
}

// Gives a position in the whole text, even for a cut line. With 100 of 500 characters shown, a
// cursor at 101, behind the ellipsis, becomes 500, so a drag to there takes in the hidden rest.
qsizetype CodeRowsView::positionAt(qsizetype row, int x)
{
    const Shaped& code = shaped(row);
    const qsizetype length = (*m_layout.rows)[row].text.size();
    const qsizetype at = code.layout->lineAt(0).xToCursor(x - codeLeft());
    // Past the "…" of a cut line is its end.
    if (at > ReplyCodeArea::shownLength((*m_layout.rows)[row].text))
        return length;
    return std::clamp<qsizetype>(at, 0, length);
}

// A given row must exist, as its text is read here. That text is kept so rowsChanged can tell
// whether the index still holds the same code. An old row that is gone has an empty rectangle and
// repaints nothing.
void CodeRowsView::setSelection(std::optional<qsizetype> row, qsizetype anchor, qsizetype cursor)
{
    const std::optional<qsizetype> before = m_selectionRow;
    m_selectionRow = row;
    m_selectionText = row ? (*m_layout.rows)[*row].text : QString();
    m_anchor = anchor;
    m_cursor = cursor;
    if (before)
        update(rowRect(*before));
    if (row && row != before)
        update(rowRect(*row));
}

// Limits the range to the row's text: in 10 characters, start 8 with length 5 selects 8 to 10. A
// negative length gives an empty selection at the start.
void CodeRowsView::select(qsizetype row, qsizetype start, qsizetype length)
{
    if (row < 0 || row >= m_layout.rows->size())
        return;
    const qsizetype size = (*m_layout.rows)[row].text.size();
    start = qBound<qsizetype>(0, start, size);
    setSelection(row, start, qBound<qsizetype>(start, start + length, size));
}

// Reads the row's whole text, not the shown one, so a cut line is copied without its ellipsis.
// Dragging leftwards puts the cursor before the anchor: anchor 9 and cursor 4 give the five
// characters from 4.
QString CodeRowsView::selectedText() const
{
    if (!m_selectionRow || m_anchor == m_cursor)
        return {};
    return (*m_layout.rows)[*m_selectionRow].text.mid(qMin(m_anchor, m_cursor), qAbs(m_cursor - m_anchor));
}

// An empty selection leaves the clipboard as it is.
void CodeRowsView::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Fills the separate mouse selection that X11, for one, pastes with the middle button; on
// platforms without it nothing happens.
void CodeRowsView::offerSelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = selectedText();
    if (!text.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void CodeRowsView::mousePressEvent(QMouseEvent* event)
{
    const int y = event->position().toPoint().y();
    const std::optional<qsizetype> row = codeRowAt(y);
    if (!row || event->position().x() < codeLeft()) {
        setSelection(std::nullopt, 0, 0);
        QWidget::mousePressEvent(event);
        return;
    }
    // Another button keeps a selection in its own row, since the context menu's Copy needs it; on
    // a different row it only places an empty one.
    if (event->button() != Qt::LeftButton) {
        if (row != m_selectionRow)
            setSelection(row, 0, 0);
        return;
    }
    // A third click soon after a double click takes the whole line.
    if (QDateTime::currentMSecsSinceEpoch() - m_doubleClickAt < QApplication::doubleClickInterval()
        && row == m_selectionRow) {
        // Cleared so that a further press is not taken for another third click.
        m_doubleClickAt = 0;
        setSelection(row, 0, (*m_layout.rows)[*row].text.size());
        offerSelection();
        return;
    }
    const qsizetype at = positionAt(*row, event->position().toPoint().x());
    // Shift moves only the free end, and only in the row that already holds the selection;
    // elsewhere it starts a new one.
    if (event->modifiers() & Qt::ShiftModifier && row == m_selectionRow)
        setSelection(row, m_anchor, at);
    else
        setSelection(row, at, at);
    // Not set by a double or third click, so moving the mouse afterwards leaves the selected word
    // or line alone.
    m_dragging = true;
}

void CodeRowsView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Header and fold rows are reported too, hence rowAt here and codeRowAt for the cursor shape.
    const std::optional<qsizetype> row = rowAt(at.y());
    if (row != m_pointerRow) {
        m_pointerRow = row;
        emit pointerRowChanged(row);
    }
    const std::optional<qsizetype> code = codeRowAt(at.y());
    setCursor(m_dragging || (code && at.x() >= codeLeft()) ? Qt::IBeamCursor : Qt::ArrowCursor);
    // A drag stays in the row it began in, and only the pointer's x counts. The row is tested
    // because rowsChanged may have dropped the selection meanwhile.
    if (m_dragging && m_selectionRow && event->buttons() & Qt::LeftButton) {
        m_cursor = positionAt(*m_selectionRow, at.x());
        update(rowRect(*m_selectionRow));
    }
}

void CodeRowsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        // Offered once the drag ends, not with every move.
        offerSelection();
    }
}

void CodeRowsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const std::optional<qsizetype> row = codeRowAt(at.y());
    if (event->button() != Qt::LeftButton || !row || at.x() < codeLeft())
        return;
    const QString& text = (*m_layout.rows)[*row].text;
    const qsizetype pos = positionAt(*row, at.x());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(int(qMin(pos, text.size())));
    // In "foo bar", a position of 5 goes back to 4 and then on to 7, while 4 is a boundary already
    // and stays. At the very end, 7, the step back picks the last word.
    qsizetype start = words.isAtBoundary() && pos < text.size() ? pos : words.toPreviousBoundary();
    words.setPosition(int(qMax<qsizetype>(start, 0)));
    qsizetype end = words.toNextBoundary();
    // The finder gives -1 when there is no boundary in that direction, as in an empty row, where
    // the selection becomes 0 to 0.
    if (start < 0)
        start = 0;
    if (end < 0)
        end = text.size();
    setSelection(row, start, end);
    m_doubleClickAt = QDateTime::currentMSecsSinceEpoch();
    m_dragging = false;
    offerSelection();
}

// Reports the row at once, without waiting for the first move inside the widget.
void CodeRowsView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    const std::optional<qsizetype> row = rowAt(event->position().toPoint().y());
    if (row != m_pointerRow) {
        m_pointerRow = row;
        emit pointerRowChanged(row);
    }
}

void CodeRowsView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_pointerRow) {
        m_pointerRow.reset();
        emit pointerRowChanged(std::nullopt);
    }
}

// Select All needs a row that holds the selection, even an empty one. Without it the key goes to
// the base class, which leaves it for the parent.
void CodeRowsView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
    } else if (event == QKeySequence::SelectAll && m_selectionRow) {
        setSelection(m_selectionRow, 0, (*m_layout.rows)[*m_selectionRow].text.size());
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

// The context menu and a switch of windows keep the selection, or Copy in the menu would find
// nothing; the row is then repainted in the palette's inactive colours.
void CodeRowsView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // As a label does: the selection goes when another control takes the focus.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        setSelection(std::nullopt, 0, 0);
    else if (m_selectionRow)
        update(rowRect(*m_selectionRow));
}

void CodeRowsView::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<qsizetype> row = codeRowAt(event->pos().y());
    if (!row || event->pos().x() < codeLeft()) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // Moves the selection to the row under the menu, so Copy never refers to a different row from
    // the one clicked.
    if (row != m_selectionRow)
        setSelection(row, 0, 0);
    // A popup, not a nested loop: the rows may be rebuilt (and this view deleted) while the menu is open.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The labels are looked up in the context of Qt's own text controls, so Qt's translations
    // apply to them.
    QAction* copyAction = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this,
                                         [this] { copy(); });
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(!selectedText().isEmpty());
    menu->addSeparator();
    QAction* all = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this, [this, row] {
        setSelection(row, 0, (*m_layout.rows)[*row].text.size());
    });
    all->setShortcut(QKeySequence::SelectAll);
    menu->popup(event->globalPos());
}
