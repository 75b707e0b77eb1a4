/*
 * Stacks the rows it is given in one column and paints a thin vertical rail down the left margin,
 * over a translucent rounded panel in skins other than the classic one.
 */
#include "ui/live/ThinkingTimelineContainer.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ThinkingTimelineContainer::ThinkingTimelineContainer(const ThinkingInk& ink, QWidget* parent)
    : QFrame(parent), m_ink(ink)
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(13, 2, 0, 2);
    m_rows->setSpacing(6);
}

void ThinkingTimelineContainer::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

int ThinkingTimelineContainer::rowCount() const
{
    return m_rows->count();
}

void ThinkingTimelineContainer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_ink.look.skin.isClassic()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, SkinPalette::withAlpha(m_ink.look.skin.surface, 0.72));
    }
    // The 13-pixel left margin keeps the rows clear of the rail, which spans x 3.5 to 4.5.
    p.fillRect(QRectF(3.5, 3, 1, height() - 6), m_ink.textAt(0.14));
}
