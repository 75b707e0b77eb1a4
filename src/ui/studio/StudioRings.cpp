/*
 * Paints one or two round vendor logos on a widget whose fixed size is worked out once, in the
 * constructor, from the seal size and the presence of a partner. paintEvent() then places the
 * discs by the same arithmetic.
 */
#include "ui/studio/StudioRings.h"

#include "ui/navigation/ModelVendorLogo.h"
#include "ui/studio/StudioStyle.h"

#include <QPainter>

// Sizes below 6 are raised to 6, which keeps the glyph in paintSeal() at least 6 - 5 = 1 pixel
// wide.
StudioRings::StudioRings(ModelVendor creator, std::optional<ModelVendor> partner, int size, SkinPalette ink,
                         QWidget* parent)
    : QWidget(parent), m_creator(creator), m_partner(partner), m_size(qMax(size, 6)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioRings"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

// At size 18 a pair is 2 * 18 - 3 = 33 wide; the 3 must match the partner's offset in
// paintEvent().
QSize StudioRings::sizeHint() const
{
    return {m_partner ? 2 * m_size - 3 : m_size, m_size};
}

void StudioRings::paintSeal(QPainter& painter, ModelVendor vendor, double x) const
{
    const QRectF disc(x, 0, m_size, m_size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(studiostyle::card(m_ink));
    painter.drawEllipse(disc);
    const int glyph = m_size - 5;
    const QPixmap logo = modelvendorlogo::pixmap(vendor, glyph, m_ink, m_ink.text, 2.0);
    painter.drawPixmap(QPointF(x + 2.5, 2.5), logo);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_ink.line, 0.7));
    // Half the 0.7 pen width, so the ring stays inside the disc and is not clipped at the widget's
    // edge.
    painter.drawEllipse(disc.adjusted(0.35, 0.35, -0.35, -0.35));
}

void StudioRings::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintSeal(painter, m_creator, 0);
    if (m_partner)
        paintSeal(painter, *m_partner, m_size - 3);
}
