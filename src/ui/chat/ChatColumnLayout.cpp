/*
 * Stacks the items at the heights they need for the width, adding up in 64 bits and capping only
 * where Qt takes an int. needed() measures, heightForWidth() keeps its result for one width, and
 * setGeometry() walks the items by the same rules. The two walks must go on skipping empty items
 * and adding spacing alike, or the rows end up outside the height the column asked for.
 */
#include "ui/chat/ChatColumnLayout.h"

#include <QWidget>
#include <algorithm>

namespace {

int itemHeight(QLayoutItem* item, int width)
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

}  // namespace

qint64 ChatColumnLayout::needed(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = std::max(0, width - margins.left() - margins.right());
    qint64 height = margins.top() + margins.bottom();
    bool first = true;
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = itemAt(i);
        // A hidden widget counts as empty: it takes no height and no spacing either.
        if (item->isEmpty())
            continue;
        if (!first)
            height += spacing();
        first = false;
        height += itemHeight(item, inner);
    }
    return height;
}

int ChatColumnLayout::heightForWidth(int width) const
{
    if (width != m_cachedWidth) {
        m_cachedHeight = int(std::min<qint64>(needed(width), QWIDGETSIZE_MAX));
        m_cachedWidth = width;
    }
    return m_cachedHeight;
}

QSize ChatColumnLayout::sizeHint() const
{
    // Before the first placement the geometry has no width, so the height is measured at the
    // preferred width, afterwards at the real one.
    const int width = QVBoxLayout::sizeHint().width();
    return QSize(width, heightForWidth(geometry().width() > 0 ? geometry().width() : width));
}

QSize ChatColumnLayout::minimumSize() const
{
    // Rows are never squeezed (setGeometry), so the column asks for no height of its own.
    return QSize(QVBoxLayout::minimumSize().width(), 0);
}

QSize ChatColumnLayout::maximumSize() const
{
    return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void ChatColumnLayout::invalidate()
{
    // No real width is -1, so the next heightForWidth() measures again; otherwise a grown row
    // would keep the old total.
    m_cachedWidth = -1;
    QVBoxLayout::invalidate();
}

void ChatColumnLayout::setGeometry(const QRect& rect)
{
    // QLayout's version only stores the rectangle; QVBoxLayout's would place the items itself.
    QLayout::setGeometry(rect);
    const QMargins margins = contentsMargins();
    const int inner = std::max(0, rect.width() - margins.left() - margins.right());
    int spacers = 0;
    for (int i = 0; i < count(); ++i)
        if (itemAt(i)->spacerItem() && !itemAt(i)->isEmpty())
            ++spacers;
    qint64 extra = spacers > 0 ? std::max<qint64>(0, rect.height() - qint64(heightForWidth(rect.width()))) : 0;
    qint64 y = rect.top() + margins.top();
    bool first = true;
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = itemAt(i);
        if (item->isEmpty())
            continue;
        if (!first)
            y += spacing();
        first = false;
        qint64 height = itemHeight(item, inner);
        if (item->spacerItem()) {
            const qint64 share = extra / spacers--;
            extra -= share;
            height += share;
        }
        const int top = int(std::min<qint64>(y, QWIDGETSIZE_MAX));
        item->setGeometry(QRect(rect.left() + margins.left(), top, inner, int(std::min<qint64>(height, QWIDGETSIZE_MAX))));
        y += height;
    }
}
