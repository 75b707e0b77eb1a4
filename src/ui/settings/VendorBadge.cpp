/*
 * Draws a fixed-size rounded tile with a faint shadow and centres in it a 16-pixel vendor logo, or
 * a 15-pixel app mark when no model choice was given.
 */
#include "ui/settings/VendorBadge.h"

#include "ui/navigation/ModelVendorLogo.h"
#include "ui/kit/TamselMark.h"

#include <QPainter>

VendorBadge::VendorBadge(std::optional<ModelChoice> choice, int size, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_choice(std::move(choice)), m_size(size), m_ink(std::move(ink))
{
    // The extra row of height holds the shadow, which is the same box moved down by 1.
    setFixedSize(size, size + 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VendorBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One device pixel: 0.5 at a ratio of 2. Insetting the box by half of it keeps the stroke
    // inside.
    const qreal line = 1.0 / std::max(qreal(1), devicePixelRatioF());
    const QRectF box(line / 2, line / 2, m_size - line, m_size - line);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 20));
    painter.drawRoundedRect(box.translated(0, 1), 9, 9);
    painter.setBrush(m_ink.surface);
    painter.setPen(QPen(m_ink.line, line));
    painter.drawRoundedRect(box, 9, 9);
    if (m_choice) {
        const int logo = 16;
        painter.drawPixmap(QPointF((m_size - logo) / 2.0, (m_size - logo) / 2.0),
                           modelvendorlogo::pixmap(m_choice, logo, m_ink, devicePixelRatioF()));
    } else {
        TamselMark::paint(painter, QRectF((m_size - 15) / 2.0, (m_size - 15) / 2.0, 15, 15));
    }
}
