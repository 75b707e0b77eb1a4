/*
 * Lists the chips that match the search text and reports the one clicked through a callback.
 * Construction, typing and the end of the folder scan all lead to rebuild(), which refreshes
 * m_candidates and the model together, so a row number is valid in both. The first show starts an
 * asynchronous scan that fills m_index, and the destructor cancels its token. RowDelegate paints
 * rows purely from the item roles that rebuild() sets.
 */
#include "ui/studio/StudioContextPopover.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "ui/studio/StudioContextPill.h"
#include "ui/kit/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Custom roles start above Qt::UserRole to stay clear of Qt's own; the shortcut itself travels in
// the display role.
enum Role { symbolRole = Qt::UserRole + 1, statusRole, checkedRole };

// One candidate row: symbol, shortcut (shortened in the middle), status letter
// and the checkmark of an attached chip, on the hover fill.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(SkinPalette ink, QObject* parent) : QStyledItemDelegate(parent), m_ink(std::move(ink)) {}

    // The height of 34 must agree with the row height in listHeight(), and it has to stay constant
    // because the list is told that its items have uniform sizes.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {280, 34}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(0, 1, 0, -1);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Sunken)) {
            QPainterPath path;
            path.addRoundedRect(QRectF(row), 7, 7);
            painter->fillPath(path, m_ink.isClassic() ? QColor(0xEE, 0xEC, 0xE7)
                                                      : SkinPalette::withAlpha(m_ink.selected, 0.65));
        }
        // x moves right past the symbol while right moves left past each optional mark, and the
        // text gets what remains. For a row 280 wide starting at 0, text begins at 8 + 15 + 8 = 31
        // and right starts at 271. A checkmark lowers right to 249, and a status letter measuring
        // 6 takes 8 plus a gap of 8, leaving 233, so the text has 202 pixels.
        int x = row.left() + 8;
        const int middle = row.center().y();
        const QString symbol = index.data(symbolRole).toString();
        if (icons::exists(symbol)) {
            painter->drawPixmap(x, middle - 7, icons::pixmap(symbol, 14, m_ink.muted, painter->device()->devicePixelRatioF()));
        } else {
            QFont glyph = option.font;
            glyph.setPixelSize(10);
            painter->setFont(glyph);
            painter->setPen(m_ink.muted);
            painter->drawText(QRect(x - 2, row.top(), 19, row.height()), Qt::AlignCenter, StudioContextPill::glyph(symbol));
        }
        x += 15 + 8;
        int right = row.right() - 8;
        QFont font = option.font;
        font.setPixelSize(13);
        if (index.data(checkedRole).toBool()) {
            painter->setPen(m_ink.text);
            painter->setFont(font);
            painter->drawText(QRect(right - 14, row.top(), 14, row.height()), Qt::AlignCenter, QStringLiteral("✓"));
            right -= 14 + 8;
        }
        const QString status = index.data(statusRole).toString();
        if (!status.isEmpty()) {
            QFont small = font;
            small.setPixelSize(10);
            small.setWeight(QFont::DemiBold);
            small.setStyleHint(QFont::Monospace);
            painter->setFont(small);
            painter->setPen(status == QStringLiteral("M") ? QColor(255, 149, 0) : QColor(52, 199, 89));
            const int width = QFontMetrics(small).horizontalAdvance(status) + 2;
            painter->drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignCenter, status);
            right -= width + 8;
        }
        painter->setFont(font);
        painter->setPen(m_ink.text);
        // Wide marks could push right below x, so the width is clamped at zero here and in the
        // drawing rectangle.
        const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                           std::max(0, right - x));
        painter->drawText(QRect(x, row.top(), std::max(0, right - x), row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          text);
        painter->restore();
    }

private:
    SkinPalette m_ink;
};

}  // namespace

// No candidates still reserve one row, 40 pixels, which gives the empty message its space. Five
// rows take 176 and eight take 278; nine would need 312, so from there on the height stays at 296
// and the list scrolls.
int StudioContextPopover::listHeight(qsizetype candidates)
{
    return int(std::min<qsizetype>(std::max<qsizetype>(candidates, 1) * 34 + 6, 296));
}

StudioContextPopover::StudioContextPopover(StudioContext context, QSet<QString> selected,
                                           std::function<void(const ComposerContextChip&)> choose, SkinPalette ink,
                                           QWidget* parent)
    : QFrame(parent), m_context(std::move(context)), m_selected(std::move(selected)), m_choose(std::move(choose)),
      m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioContextPopover"));
    setFixedWidth(300);
    const QColor background = m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface;
    setStyleSheet(QStringLiteral("#StudioContextPopover { background: %1; border: 0.5px solid %2; border-radius: 10px; }")
                      .arg(background.name(), m_ink.line.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("StudioContextSearchBar"));
    bar->setStyleSheet(QStringLiteral("#StudioContextSearchBar { background: %1; border-radius: 8px; }").arg(m_ink.panel.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    auto* glass = new QLabel(bar);
    if (icons::exists(QStringLiteral("magnifyingglass")))
        glass->setPixmap(icons::pixmap(QStringLiteral("magnifyingglass"), 13, m_ink.muted, devicePixelRatioF()));
    barRow->addWidget(glass);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("StudioContextSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索项目文件或上下文…"));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; font-size: 12.5px; }").arg(m_ink.text.name()));
    barRow->addWidget(m_search, 1);
    m_spinner = new QLabel(QStringLiteral("◌"), bar);
    m_spinner->setObjectName(QStringLiteral("StudioContextLoading"));
    m_spinner->setStyleSheet(QStringLiteral("color: %1;").arg(m_ink.muted.name()));
    m_spinner->hide();
    barRow->addWidget(m_spinner);
    column->addWidget(bar);

    m_model = new QStandardItemModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("StudioContextList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RowDelegate(m_ink, m_list));
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(0);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { this->choose(index.row()); });
    column->addWidget(m_list);
    // Parented to the viewport and kept out of any layout, the message lies over the empty list
    // area, and rebuild() has to size it by hand.
    m_empty = plaintext::label(QString(), m_list->viewport());
    m_empty->setObjectName(QStringLiteral("StudioContextEmpty"));
    m_empty->setStyleSheet(QStringLiteral("color: %1; padding: 10px;").arg(m_ink.muted.name()));
    m_empty->hide();

    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // Comes last because rebuild() uses the search field, model, list and empty label created
    // above.
    rebuild();
}

StudioContextPopover::~StudioContextPopover()
{
    m_scan.cancel();
}

void StudioContextPopover::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    m_search->setFocus();
    // One scan per instance: hiding and showing the same popover again keeps its index.
    // StudioContextButton creates a new popover for each opening, so each opening there scans
    // afresh.
    if (!m_scanned) {
        m_scanned = true;
        startScan();
    }
}

void StudioContextPopover::startScan()
{
    // Without a bound folder the index stays empty and the candidates come from the context alone.
    if (!m_context.folder)
        return;
    // Set before rebuild(), which hides the "no match" message while a scan is still running.
    m_loading = true;
    m_spinner->show();
    rebuild();
    const CancellationToken token = m_scan;
    const QString folder = m_context.folder->toLocalFile();
    // Everything the coroutine needs is passed as a parameter, since parameters are copied into
    // its frame. Captures would live in the temporary lambda object, which is gone once this
    // statement ends, while the scan may still be suspended.
    async::launch([](QPointer<StudioContextPopover> self, QString folder, CancellationToken token) -> QCoro::Task<> {
        StudioProjectIndex index = co_await StudioProjectIndex::scan(folder, true, token);
        // The popover may have been destroyed during the scan, so self is tested before any member
        // is touched.
        if (!self || token.isCancelled())
            co_return;
        self->m_index = std::move(index);
        self->m_loading = false;
        self->m_spinner->hide();
        self->rebuild();
    }(QPointer<StudioContextPopover>(this), folder, token));
}

void StudioContextPopover::rebuild()
{
    m_candidates = m_context.candidates(m_index, m_search->text());
    QHash<QString, QString> statuses;
    for (const StudioProjectIndex::Entry& entry : m_index.entries) {
        if (entry.status)
            statuses.insert(entry.path, *entry.status);
    }
    m_model->clear();
    for (const ComposerContextChip& chip : m_candidates) {
        auto* item = new QStandardItem(chip.shortcut());
        item->setData(chip.symbol(), symbolRole);
        // The lookup goes by chip title, so a chip shows a status only when its title equals an
        // entry's path; others get an empty string, for which the delegate draws nothing.
        item->setData(statuses.value(chip.title()), statusRole);
        item->setData(m_selected.contains(chip.id()), checkedRole);
        item->setToolTip(plaintext::toolTip(chip.shortcut()));
        m_model->appendRow(item);
    }
    const bool empty = m_candidates.isEmpty() && !m_loading;
    // A scan error takes the place of the default text, yet it is seen only when there are no
    // candidates to show.
    m_empty->setText(m_index.error.value_or(QStringLiteral("没有匹配的上下文")));
    m_empty->setVisible(empty);
    if (empty)
        m_empty->adjustSize();
    m_list->setFixedHeight(listHeight(m_candidates.size()));
    adjustSize();
    // adjustSize() keeps the top edge, so the popover must be moved to hold its bottom. With the
    // anchor at y 694, growing from a height of 110 to 366 moves the top from 584 to 328.
    if (m_anchor)
        move(m_anchor->x(), m_anchor->y() - height());
}

void StudioContextPopover::setBottomAnchor(QPoint bottomLeft)
{
    m_anchor = bottomLeft;
    move(bottomLeft.x(), bottomLeft.y() - height());
}

void StudioContextPopover::choose(int row)
{
    // Rows out of range are ignored. The callback receives a reference into m_candidates, so it
    // must finish with the chip before anything triggers rebuild().
    if (row >= 0 && row < m_candidates.size() && m_choose)
        m_choose(m_candidates[row]);
}
