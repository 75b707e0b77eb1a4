#include "ui/reply/ActivityArc.h"

#include <QPainter>
#include <QTimerEvent>
#include <cmath>

ActivityArc::ActivityArc(const ThinkingInk& ink, int size, bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_reduceMotion(reduceMotion)
{
    setFixedSize(size, size);
    if (!m_reduceMotion)
        m_timer = startTimer(40);
}

void ActivityArc::timerEvent(QTimerEvent*)
{
    m_angle = std::fmod(m_angle + 360.0 * 40 / 1500, 360.0);
    update();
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
    p.drawArc(r, 90 * 16, int(-0.68 * 360 * 16));
}
