#pragma once

#include "ui/reply/ReplyAppearance.h"
#include "markdown/ReplyBlock.h"
#include "ui/reply/ReplyTextLayout.h"

#include <memory>
#include <vector>

class QPainter;

// A pipe table laid out as a measured grid: each column 52 to 280 px (the
// widest unwrapped cell plus 20), cells wrapping inside their column, rows
// as tall as their tallest cell. Its size does not depend on the width
// offered; a wider grid scrolls sideways in its view. Each cell is a text
// layout of its own, so a grid shows at most shownColumns columns and
// shownCells cells, the first rows that fit, and at most shownCellLength
// characters of a cell, then "…"; the rest is cut (isCut).
class ReplyTableGrid {
public:
    static constexpr qsizetype shownColumns = 64;
    static constexpr qsizetype shownCells = 2048;
    static constexpr qsizetype shownCellLength = 2000;

    ReplyTableGrid(const ReplyTable& table, const ReplyAppearance& look);

    // Takes the table grown from the one shown (the same columns and header,
    // its rows at the end, the last of them perhaps grown): the cells from
    // the first row that differs are made again, the others keep their
    // layouts. Answers that row (0 the header), or -1 when none differs.
    qsizetype extend(const ReplyTable& table);

    static QList<int> columnWidths(const ReplyTable& table);
    const QList<int>& widths() const { return m_widths; }
    int width() const;
    int height() const { return m_height; }
    // Columns or rows of the table left out.
    bool isCut() const { return m_cut; }

    // The cells in reading order (header first), with their text origins
    // relative to the grid's top-left corner.
    qsizetype cellCount() const { return qsizetype(m_cells.size()); }
    ReplyTextLayout& cell(qsizetype i) const { return *m_cells[size_t(i)]; }
    QPoint cellOrigin(qsizetype i) const { return m_origins[size_t(i)]; }

    // Border, header band and row separators.
    void drawChrome(QPainter* painter, const QPoint& origin) const;

private:
    static constexpr int kMinimum = 52;
    static constexpr int kMaximum = 280;

    qsizetype shownBodyRows(const ReplyTable& table) const;
    // Makes the cells of the rows shown from row from on (0 the header).
    void makeCells(const ReplyTable& table, qsizetype from);
    void place();

    ReplyAppearance m_look;
    qsizetype m_columns = 0;
    QList<QStringList> m_sources;  // the cells shown of each row, header first, before any cut
    QList<int> m_widths;
    std::vector<std::unique_ptr<ReplyTextLayout>> m_cells;
    std::vector<QPoint> m_origins;
    QList<int> m_rowTops;  // top of every row (header first), after its separator
    int m_headerHeight = 0;
    int m_height = 0;
    bool m_cut = false;
    bool m_cellsCut = false;  // a cell shown to shownCellLength
};
