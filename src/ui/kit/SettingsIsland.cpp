/*
 * Paints the settings card and the divider by hand with lines about one device pixel thick. The
 * card's fill depends on the tray flag and on whether the skin is classic.
 */
#include "ui/kit/SettingsIsland.h"

#include <QPainter>
#include <QPainterPath>

namespace {

qreal hairline(const QWidget* widget)
{
    // One device pixel in logical units, 0.5 at a ratio of 2; the max keeps the result from
    // exceeding 1.
    return 1.0 / std::max(qreal(1), widget->devicePixelRatioF());
}

}  // namespace

SettingsIsland::SettingsIsland(qreal radius, bool tray, SkinPalette ink, QWidget* parent)
    : QFrame(parent), m_radius(radius), m_tray(tray), m_ink(std::move(ink)), m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

QColor SettingsIsland::fill() const
{
    if (m_tray)
        return m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface;
    return m_ink.isClassic() ? m_ink.panel : SkinPalette::withAlpha(m_ink.surface, 0.72);
}

void SettingsIsland::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal line = hairline(this);
    // The stroke is centred on the edge, so the box is inset by half its width (0.25 at a ratio of
    // 2) or the outer half would be clipped.
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(m_ink.line, line));
    painter.setBrush(fill());
    painter.drawRoundedRect(box, m_radius, m_radius);
}

IslandRule::IslandRule(SkinPalette ink, QWidget* parent) : QWidget(parent), m_ink(std::move(ink))
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void IslandRule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), hairline(this)), m_ink.line);
}
