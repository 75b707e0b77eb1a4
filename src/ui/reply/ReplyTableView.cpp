/*
 * Builds a pipe table from widgets: one text label per cell in a grid layout, inside a scroll area
 * with hidden scroll bars. The column widths are measured before the constructor body runs, and
 * the labels are then fixed to them, so text wraps inside its column whatever width the view gets.
 * The grid is sized once its rows are in, and the view takes over its height. Nothing is rebuilt
 * later; a changed table needs a new view.
 */
#include "ui/reply/ReplyTableView.h"

#include "ui/reply/LinkedReplyText.h"

#include <QGridLayout>
#include <QScrollBar>

QList<int> ReplyTableView::columnWidths(const ReplyTable& table)
{
    QList<int> widths(table.columns.size(), 52);
    // Measured in one fixed look so widths do not follow the appearance.
    const ReplyAppearance fixed;
    auto measure = [&](const QStringList& cells, bool header) {
        for (qsizetype i = 0; i < cells.size() && i < widths.size(); ++i) {
            // A column at its ceiling cannot grow, so its remaining cells skip the costly
            // measuring.
            if (widths[i] >= 280)
                continue;
            const QString html = LinkedReplyText::styled(InlineMarkdown::parse(cells[i]), 14, header,
                                                         fixed.codeBackground(), fixed.primary(), fixed.link());
            const int w = LinkedReplyText::idealWidth(html, 14) + 20;
            // A text 100 wide gives 120 with its padding, 15 gives 35 and stays at 52, and 400 is
            // held to 280.
            widths[i] = qMin(qMax(widths[i], w), 280);
        }
    };
    measure(table.header, true);
    for (const auto& row : table.rows) {
        if (!row.isEmpty())
            measure(row, false);
    }
    return widths;
}

ReplyTableView::ReplyTableView(const ReplyTable& table, const ReplyAppearance& look, QWidget* parent)
    : QScrollArea(parent), m_widths(columnWidths(table))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* grid = new QFrame;
    grid->setObjectName(QStringLiteral("ReplyTableGrid"));
    const QColor border = SkinPalette::withAlpha(look.primary(), 0.08);
    // HexArgb keeps the alpha, which the default colour name would drop. The header's radius of 9
    // is the frame's 10 less its 1 px border.
    grid->setStyleSheet(QStringLiteral("#ReplyTableGrid{border:1px solid %1;border-radius:10px;background:transparent;}"
                                       "#ReplyTableHeader{background:%2;border-top-left-radius:9px;border-top-right-radius:9px;}"
                                       "#ReplyTableSeparator{background:%1;}")
                            .arg(border.name(QColor::HexArgb),
                                 SkinPalette::withAlpha(look.primary(), 0.035).name(QColor::HexArgb)));
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    const int columns = int(table.columns.size());
    auto addRow = [&](const QStringList& cells, bool header, int gridRow) {
        if (header) {
            // Made before the header cells, so as an earlier sibling it lies beneath them, and it
            // spans the columns to paint one unbroken band.
            auto* band = new QWidget(grid);
            band->setObjectName(QStringLiteral("ReplyTableHeader"));
            band->setAttribute(Qt::WA_StyledBackground);
            layout->addWidget(band, gridRow, 0, 1, columns);
        }
        for (int i = 0; i < columns; ++i) {
            auto* cell = new LinkedReplyText(grid);
            // value yields an empty string for a row shorter than the header, so the row still
            // gets a label in that column.
            cell->setContent(InlineMarkdown::parse(cells.value(i)), 14, header, look);
            cell->setContentsMargins(10, 6, 10, 6);
            cell->setFixedWidth(m_widths[i]);
            cell->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
            const auto a = table.columns[i];
            const Qt::Alignment h = a == ReplyTable::Alignment::leading  ? Qt::AlignLeft
                                    : a == ReplyTable::Alignment::center ? Qt::AlignHCenter
                                                                         : Qt::AlignRight;
            cell->setAlignment(h | Qt::AlignTop);
            layout->addWidget(cell, gridRow, i, Qt::AlignTop);
        }
    };
    addRow(table.header, true, 0);
    int gridRow = 1;
    for (const auto& row : table.rows) {
        // Separators and body rows alternate: the first body row has its separator in grid row 1
        // and its cells in 2, the next in 3 and 4.
        auto* separator = new QWidget(grid);
        separator->setObjectName(QStringLiteral("ReplyTableSeparator"));
        separator->setAttribute(Qt::WA_StyledBackground);
        separator->setFixedHeight(1);
        layout->addWidget(separator, gridRow++, 0, 1, columns);
        addRow(row, false, gridRow++);
    }
    // The 2 stands for the left and right border, matching the layout's margins of 1; columns of
    // 52 and 120 make 174.
    int total = 2;
    for (int w : m_widths)
        total += w;
    grid->setFixedWidth(total);
    for (int r = 0; r < layout->rowCount(); ++r)
        for (int c = 0; c < columns; ++c)
            if (auto* item = layout->itemAtPosition(r, c); item && qobject_cast<LinkedReplyText*>(item->widget()))
                item->widget()->setMinimumHeight(item->widget()->heightForWidth(m_widths[c]));
    grid->adjustSize();
    // The scroll area takes ownership of the grid here. As it does not resize its widget, the grid
    // keeps the size just set.
    setWidget(grid);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(grid->sizeHint().height());
}

QSize ReplyTableView::sizeHint() const
{
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

QSize ReplyTableView::minimumSizeHint() const
{
    // A minimum width of 0 lets a parent layout make the view narrower than its grid, while the
    // full height stays reserved.
    return QSize(0, widget() ? widget()->sizeHint().height() : 0);
}
