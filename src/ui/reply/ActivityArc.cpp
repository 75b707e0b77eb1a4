/*
 * Draws an open arc that is turned from outside: showing the widget joins it to its window's
 * clock, the clock pushes angles in through setAngle, and hiding or destroying it leaves the clock
 * again.
 */
#include "ui/reply/ActivityArc.h"

#include "ui/reply/ActivityClock.h"

#include <QPainter>

ActivityArc::ActivityArc(const ThinkingInk& ink, int size, bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_reduceMotion(reduceMotion)
{
    setFixedSize(size, size);
}

ActivityArc::~ActivityArc()
{
    leaveClock();
}

void ActivityArc::setAngle(qreal angle)
{
    if (angle == m_angle)
        return;
    m_angle = angle;
    update();
}

void ActivityArc::showEvent(QShowEvent*)
{
    if (m_reduceMotion)
        return;
    ActivityClock* clock = ActivityClock::of(window());
    if (clock == m_clock)
        return;
    leaveClock();
    m_clock = clock;
    m_clock->add(this);
}

void ActivityArc::hideEvent(QHideEvent*)
{
    leaveClock();
}

void ActivityArc::leaveClock()
{
    if (m_clock)
        m_clock->remove(this);
    m_clock = nullptr;
}

void ActivityArc::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_ink.muted(), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.translate(r.center());
    p.rotate(m_angle);
    p.translate(-r.center());
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: this
    // one starts at twelve and sweeps 244.8 degrees clockwise.
    p.drawArc(r, 90 * 16, int(-0.68 * 360 * 16));
}
