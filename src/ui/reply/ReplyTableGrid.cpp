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
    const qsizetype columns = qMin(table.columns.size(), shownColumns);
    m_widths = QList<int>(columns, kMinimum);
    QList<QStringList> rows{table.header};
    const qsizetype bodyRows = qMin(table.rows.size(), shownCells / qMax<qsizetype>(1, columns) - 1);
    rows.append(table.rows.mid(0, bodyRows));
    m_cut = columns < table.columns.size() || bodyRows < table.rows.size();
    // The cells are made once: measured unwrapped, then laid out in their
    // column (colours do not change a width).
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < columns; ++c) {
            QString text = rows[r].value(c);
            if (text.size() > shownCellLength) {
                text.truncate(text[shownCellLength - 1].isHighSurrogate() ? shownCellLength - 1 : shownCellLength);
                text += QChar(0x2026);
                m_cut = true;
            }
            m_cells.push_back(std::make_unique<ReplyTextLayout>(InlineMarkdown::parse(text),
                                                                cellStyle(look, r == 0, table.columns[c])));
        }
    }
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0 && rows[r].isEmpty())
            continue;
        for (qsizetype c = 0; c < columns; ++c) {
            if (m_widths[c] >= kMaximum)
                continue;
            const int w = m_cells[size_t(r * columns + c)]->idealWidth() + 20;
            m_widths[c] = qMin(qMax(m_widths[c], w), kMaximum);
        }
    }
    int y = 1;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0)
            y += 1;  // separator
        m_rowTops.append(y);
        int tallest = 0;
        int x = 1;
        for (qsizetype c = 0; c < columns; ++c) {
            ReplyTextLayout& text = *m_cells[size_t(r * columns + c)];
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
    shape.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(shape);
    const QColor line = SkinPalette::withAlpha(m_look.primary(), 0.08);
    painter->fillRect(QRectF(origin.x(), origin.y(), width(), 1 + m_headerHeight),
                      SkinPalette::withAlpha(m_look.primary(), 0.035));
    for (qsizetype r = 1; r < m_rowTops.size(); ++r)
        painter->fillRect(QRectF(origin.x(), origin.y() + m_rowTops[r] - 1, width(), 1), line);
    painter->setClipping(false);
    painter->setPen(QPen(line, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(shape);
    painter->restore();
}
