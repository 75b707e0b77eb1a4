/*
 * Sizes a pop-up to what its layout needs and moves it next to an anchor rectangle. place asks the
 * callbacks for the anchor and left edge afresh each time, and position does the arithmetic. The
 * event filter schedules place after a layout request, with m_scheduled folding a burst of
 * requests into one call.
 */
#include "ui/kit/PopoverFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

PopoverFit::PopoverFit(QWidget* popover, std::function<QRect()> anchor, std::function<int(int)> leading, int gap)
    : QObject(popover), m_popover(popover), m_anchor(std::move(anchor)), m_leading(std::move(leading)), m_gap(gap)
{
    popover->installEventFilter(this);
}

QPoint PopoverFit::position(const QSize& size, const QRect& anchor, int left, const QRect& area, int gap)
{
    // std::clamp needs its upper bound not below the lower; the inner max ensures that when the
    // pop-up is wider than the area, and the left edge then wins.
    const int x = std::clamp(left, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    int y = anchor.bottom() + 1 + gap;
    // Goes above only when it overflows below and fits whole above. With an area from 0 to 799, an
    // anchor from 700 to 719, height 200 and gap 4, y = 724 would end at 924, so y becomes 496.
    if (y + size.height() > area.bottom() + 1 && anchor.top() - gap - size.height() >= area.top())
        y = anchor.top() - gap - size.height();
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

void PopoverFit::place()
{
    m_scheduled = false;
    if (!m_popover)
        return;
    const QRect anchor = m_anchor();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = m_popover->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (area.isValid())
        m_popover->setMaximumHeight(area.height());
    if (QLayout* layout = m_popover->layout())
        layout->activate();
    // The height the content needs at the pop-up's width, wrapped text included.
    QSize size = m_popover->sizeHint().expandedTo(m_popover->minimumSizeHint());
    if (m_popover->minimumWidth() == m_popover->maximumWidth())
        size.setWidth(m_popover->minimumWidth());
    if (m_popover->hasHeightForWidth())
        size.setHeight(std::max(size.height(), m_popover->heightForWidth(size.width())));
    if (area.isValid())
        size.setHeight(std::min(size.height(), area.height()));
    m_popover->resize(size);
    const QPoint at = area.isValid() ? position(size, anchor, m_leading(size.width()), area, m_gap)
                                     : QPoint(m_leading(size.width()), anchor.bottom() + 1 + m_gap);
    m_popover->move(at);
}

bool PopoverFit::eventFilter(QObject* watched, QEvent* event)
{
    // The content asked for a new size: fit once the layout has settled.
    if (watched == m_popover && event->type() == QEvent::LayoutRequest && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &PopoverFit::place);
    }
    return QObject::eventFilter(watched, event);
}
