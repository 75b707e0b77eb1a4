/*
 * Decides which chips of a row are visible by adding up their widths, on each resize and each call
 * of fit(). Chips are read from the layout's items, hidden ones included, so a hidden chip is
 * still measured and can return.
 */
#include "ui/live/ChipStrip.h"

#include <QHBoxLayout>

#include <algorithm>

ChipStrip::ChipStrip(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The chips shown keep their own width, from the left, whatever room is left over.
    row->setAlignment(Qt::AlignLeft);
}

QList<QWidget*> ChipStrip::chips() const
{
    QList<QWidget*> found;
    for (int i = 0; i < layout()->count(); ++i)
        if (QWidget* chip = layout()->itemAt(i)->widget())
            found.append(chip);
    return found;
}

void ChipStrip::fit()
{
    int used = 0;
    bool room = true;
    for (QWidget* chip : chips()) {
        const int need = std::max(chip->sizeHint().width(), chip->minimumWidth()) + (used > 0 ? layout()->spacing() : 0);
        // Once one chip fails, room stays false for the rest. At width 150 with spacing 6, chips
        // of 90, 80 and 20 show only the first: 90 + 86 is too wide, and the third stays hidden
        // though 90 + 26 would fit.
        room = room && used + need <= width();
        if (room)
            used += need;
        chip->setVisible(room);
    }
}

QSize ChipStrip::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QWidget* chip : chips()) {
        width += std::max(chip->sizeHint().width(), chip->minimumWidth()) + (width > 0 ? layout()->spacing() : 0);
        height = std::max({height, chip->sizeHint().height(), chip->minimumHeight()});
    }
    return {width, height};
}

QSize ChipStrip::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void ChipStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fit();
}
