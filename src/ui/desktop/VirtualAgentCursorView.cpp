/*
 * Paints an animated pointer whose breathing halo and press ring are computed from elapsed clock
 * time, not from counted frames, so a late frame doesn't change their speed. Showing the widget
 * starts a chain of one-shot timers, each asking for a repaint and scheduling the next; hiding or
 * destroying the widget cancels the pending one. pulse() records a time, and paintEvent() works
 * out from it how far the ring has got.
 */
#include "ui/desktop/VirtualAgentCursorView.h"

#include "platform/ReduceMotion.h"

#include <QPointer>

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QLinearGradient>
#include <cmath>

namespace {

const QColor blue(0x3B, 0x82, 0xF6);

QPainterPath silhouette()
{
    QPainterPath path;
    path.moveTo(3.8, 3.2);
    path.cubicTo(3.1, 2.9, 2.5, 3.5, 2.8, 4.2);
    path.lineTo(8.7, 19.9);
    path.cubicTo(9, 20.7, 10.1, 20.7, 10.5, 19.9);
    path.lineTo(12.9, 14.4);
    path.lineTo(18.4, 12);
    path.cubicTo(19.2, 11.6, 19.2, 10.5, 18.4, 10.2);
    path.lineTo(3.8, 3.2);
    path.closeSubpath();
    return path;
}

QColor alpha(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

}  // namespace

// A size of 20 gives a square of 68 pixels. Mouse events pass through to whatever lies beneath,
// and the reduced-motion setting is read once, here.
VirtualAgentCursorView::VirtualAgentCursorView(double size, bool live, bool pulse, QWidget* parent)
    : QWidget(parent), m_size(size), m_live(live), m_motion(live && !reducemotion::enabled()),
      m_startedMs(Clock::current().monotonicMs())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = int(std::round(size * 3.4));
    setFixedSize(side, side);
    if (pulse)
        this->pulse();
}

VirtualAgentCursorView::~VirtualAgentCursorView()
{
    stopTicking();
}

qint64 VirtualAgentCursorView::elapsedMs() const
{
    return Clock::current().monotonicMs() - m_startedMs;
}

void VirtualAgentCursorView::pulse()
{
    m_pressedAt = elapsedMs();
    update();
}

void VirtualAgentCursorView::startTicking()
{
    if (!m_motion || m_tick)
        return;
    QPointer<VirtualAgentCursorView> self(this);
    m_tick = Clock::current().schedule(34, [self] {  // at most 30 frames a second
        if (!self)
            return;
        // The fired timer's id has to go first: startTicking() returns at once while m_tick holds
        // a value, and the animation would stop after one frame.
        self->m_tick.reset();
        self->update();
        self->startTicking();
    });
}

void VirtualAgentCursorView::stopTicking()
{
    if (m_tick)
        Clock::current().cancel(*std::exchange(m_tick, std::nullopt));
}

void VirtualAgentCursorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startTicking();
}

void VirtualAgentCursorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopTicking();
}

void VirtualAgentCursorView::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre and one unit becomes m_size / 24 pixels, so the numbers below
    // hold for any size.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(m_size / 24.0, m_size / 24.0);
    const double t = m_motion ? elapsedMs() / 1000.0 : 0;

    // With motion the radius swings between about 23.2 at t = 0 and 27.2 at t = 2.4, a full breath
    // taking 4.8 seconds.
    const double radius = m_live ? 25.2 * (1 - 0.08 * std::cos(t * M_PI / 2.4)) : 25.2;
    QRadialGradient halo(QPointF(8.9, 8.6), radius);
    halo.setColorAt(0, alpha(QColor(0x63, 0x66, 0xF1), 0.38));
    halo.setColorAt(0.55, alpha(QColor(0x38, 0xBD, 0xF8), 0.16));
    halo.setColorAt(0.78, alpha(QColor(0x38, 0xBD, 0xF8), 0.04));
    halo.setColorAt(1, alpha(QColor(0x38, 0xBD, 0xF8), 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(QPointF(8.9, 8.6), radius, radius);

    if (m_live && m_pressedAt) {
        const double elapsed = std::max(0.0, (elapsedMs() - *m_pressedAt) / 1000.0);
        if (elapsed < 0.44) {
            // Halfway, at 0.22 s, p is 0.5, the ring's radius is 11.25 * 24 / 21, about 12.9, and
            // its opacity 0.425.
            const double p = elapsed / 0.44;
            const double ring = (15.3 * p + 3.6) * 24 / 21;
            painter.save();
            painter.setOpacity((1 - p) * 0.85);
            painter.setBrush(alpha(blue, 0.15));
            painter.setPen(QPen(blue, 1.8 * 24 / 21));
            painter.drawEllipse(QPointF(0, 0), ring, ring);
            painter.restore();
            // The arrow shrinks to 0.86 at 0.14 s and is back to full size from 0.28 s on. Applied
            // after restore(), the scale affects the arrow and not the ring.
            const double dip = 1 - 0.14 * std::sin(M_PI * std::min(elapsed / 0.28, 1.0));
            painter.scale(dip, dip);
        }
    }

    // Brings the arrow's tip to the origin, so the dip above shrinks the arrow towards its tip.
    painter.translate(-3.1, -3.4);
    const QPainterPath arrow = silhouette();
    // A soft shadow below the arrow.
    painter.save();
    painter.translate(0, 2 * 24.0 / 21);
    painter.setPen(Qt::NoPen);
    painter.setBrush(alpha(QColor(0x0F, 0x17, 0x2A), 0.26 * 0.5));
    painter.drawPath(arrow);
    painter.restore();
    // The inner half of this stroke is covered by the fill drawn afterwards, which leaves about
    // 1.4 units of white outside the edge.
    painter.setPen(QPen(Qt::white, 2.8, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    QLinearGradient fill(QPointF(2.7, 3.1), QPointF(19, 20.5));
    fill.setColorAt(0, QColor(0x1E, 0x29, 0x3B));
    fill.setColorAt(1, QColor(0x09, 0x0D, 0x16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(arrow);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(blue);
    painter.drawEllipse(QRectF(15.5, 15.5, 4.6, 4.6));
}
