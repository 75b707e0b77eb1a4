/*
 * Lays a pipe table out as separately measured text cells and draws the lines around them.
 * Construction stores the header, makes the cells with makeCells, then sizes and positions them
 * with place; extend repeats those two steps from the first row that changed. Cells lie row by row
 * in one flat vector, so cell c of row r is at r * m_columns + c, and the row sources, cells and
 * origins must stay in step. Painting here covers the frame, header band and separators, not the
 * cell texts.
 */
#include "ui/reply/ReplyTableGrid.h"

#include <QPainter>
#include <QPainterPath>

namespace {

ReplyTextLayout::Style cellStyle(const ReplyAppearance& look, bool header, ReplyTable::Alignment alignment)
{
    ReplyTextLayout::Style style;
    style.size = 14;
    style.heading = header;
    style.text = look.primary();
    style.link = look.link();
    style.codeBackground = look.codeBackground();
    style.alignment = alignment == ReplyTable::Alignment::leading ? Qt::AlignLeft
                      : alignment == ReplyTable::Alignment::center ? Qt::AlignHCenter
                                                                    : Qt::AlignRight;
    return style;
}

}  // namespace

QList<int> ReplyTableGrid::columnWidths(const ReplyTable& table)
{
    // Colours never change a width, so any look measures the same.
    return ReplyTableGrid(table, ReplyAppearance{}).widths();
}

ReplyTableGrid::ReplyTableGrid(const ReplyTable& table, const ReplyAppearance& look) : m_look(look)
{
    // extend leaves this count as it is, which keeps the flat cell index valid for the cells it
    // keeps.
    m_columns = qMin(table.columns.size(), shownColumns);
    m_sources.append(table.header.mid(0, m_columns));
    makeCells(table, 0);
    place();
}

qsizetype ReplyTableGrid::extend(const ReplyTable& table)
{
    // The body rows shown are the table's first ones: the first that
    // differs (or is new) and those after it are made again.
    const qsizetype bodyRows = shownBodyRows(table);
    qsizetype first = 1;
    // Sources are compared uncut, so a cell growing beyond shownCellLength counts as changed even
    // if its shown text stays the same. The header is taken as equal.
    while (first < m_sources.size() && first - 1 < bodyRows && m_sources[first] == table.rows[first - 1].mid(0, m_columns))
        ++first;
    if (first == m_sources.size() && first - 1 == bodyRows) {
        m_cut = m_cellsCut || m_columns < table.columns.size() || bodyRows < table.rows.size();
        return -1;
    }
    m_sources.resize(first);
    // With 3 columns and row 5 the first to differ, 5 sources and 15 cells stay.
    m_cells.resize(size_t(first * m_columns));
    makeCells(table, first);
    place();
    return first;
}

qsizetype ReplyTableGrid::shownBodyRows(const ReplyTable& table) const
{
    // The header uses one row of the budget: 3 columns give 2048 / 3 - 1 = 681 body rows, 64
    // columns give 31. The qMax keeps a table without columns from dividing by zero.
    return qMin(table.rows.size(), shownCells / qMax<qsizetype>(1, m_columns) - 1);
}

void ReplyTableGrid::makeCells(const ReplyTable& table, qsizetype from)
{
    const qsizetype bodyRows = shownBodyRows(table);
    for (qsizetype r = qMax<qsizetype>(from, 1); r <= bodyRows; ++r)
        m_sources.append(table.rows[r - 1].mid(0, m_columns));
    m_cellsCut = false;
    // Kept rows are walked too, because m_cellsCut was just reset and one of their cells may be
    // cut.
    for (qsizetype r = 0; r < m_sources.size(); ++r) {
        for (qsizetype c = 0; c < m_columns; ++c) {
            QString text = m_sources[r].value(c);
            if (text.size() > shownCellLength) {
                // A cut inside a surrogate pair would leave half a character, so the text then
                // ends one unit earlier, at 1999.
                text.truncate(text[shownCellLength - 1].isHighSurrogate() ? shownCellLength - 1 : shownCellLength);
                text += QChar(0x2026);
                m_cellsCut = true;
            }
            if (r < from)
                continue;
            m_cells.push_back(std::make_unique<ReplyTextLayout>(InlineMarkdown::parse(text),
                                                                cellStyle(m_look, r == 0, table.columns[c])));
        }
    }
    m_cut = m_cellsCut || m_columns < table.columns.size() || bodyRows < table.rows.size();
}

void ReplyTableGrid::place()
{
    // The cells are measured unwrapped, then laid out in their column
    // (colours do not change a width); a cell keeps what it laid out.
    const qsizetype rows = m_sources.size();
    m_widths = QList<int>(m_columns, kMinimum);
    for (qsizetype r = 0; r < rows; ++r) {
        if (r > 0 && m_sources[r].isEmpty())
            continue;
        for (qsizetype c = 0; c < m_columns; ++c) {
            if (m_widths[c] >= kMaximum)
                continue;
            // The 20 is the padding of 10 on both sides. An ideal width of 20 gives 40 and is
            // raised to 52, 100 gives 120, 300 gives 320 and is held to 280.
            const int w = m_cells[size_t(r * m_columns + c)]->idealWidth() + 20;
            m_widths[c] = qMin(qMax(m_widths[c], w), kMaximum);
        }
    }
    m_origins.clear();
    m_rowTops.clear();
    // Starts below the 1 px border. A header text 22 high takes 22 + 12 = 34, so the separator
    // lies at 35 and the next row starts at 36.
    int y = 1;
    for (qsizetype r = 0; r < rows; ++r) {
        if (r > 0)
            y += 1;  // separator
        m_rowTops.append(y);
        int tallest = 0;
        int x = 1;
        for (qsizetype c = 0; c < m_columns; ++c) {
            ReplyTextLayout& text = *m_cells[size_t(r * m_columns + c)];
            tallest = qMax(tallest, text.layout(m_widths[c] - 20));
            m_origins.push_back(QPoint(x + 10, y + 6));
            x += m_widths[c];
        }
        y += tallest + 12;
        if (r == 0)
            m_headerHeight = tallest + 12;
    }
    m_height = y + 1;
}

int ReplyTableGrid::width() const
{
    int total = 2;
    for (int w : m_widths)
        total += w;
    return total;
}

void ReplyTableGrid::drawChrome(QPainter* painter, const QPoint& origin) const
{
    const QRectF frame(origin, QSizeF(width(), m_height));
    QPainterPath shape;
    // The half pixel inset puts the middle of the 1 px pen on pixel centres.
    shape.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(shape);
    const QColor line = SkinPalette::withAlpha(m_look.primary(), 0.08);
    painter->fillRect(QRectF(origin.x(), origin.y(), width(), 1 + m_headerHeight),
                      SkinPalette::withAlpha(m_look.primary(), 0.035));
    for (qsizetype r = 1; r < m_rowTops.size(); ++r)
        painter->fillRect(QRectF(origin.x(), origin.y() + m_rowTops[r] - 1, width(), 1), line);
    // The clip rounds the corners of the band and separators; left on, it would also cut off the
    // outer half of the border stroke.
    painter->setClipping(false);
    painter->setPen(QPen(line, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(shape);
    painter->restore();
}
