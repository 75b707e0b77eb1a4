/*
 * Paints a skin as a small picture at a fixed height of 74. paintEvent sends plain skins to
 * paintMiniature, which builds a tiny window from palette colours, and the others to
 * SkinArtwork::paint in its compact form. The skin is set once in the constructor, so showing
 * another one takes a new widget.
 */
#include "ui/skins/SkinPreview.h"

#include "ui/skins/SkinArtwork.h"
#include "ui/kit/SkinPalette.h"

#include <QPainter>
#include <QPainterPath>

SkinPreview::SkinPreview(const AppSkin& skin, QWidget* parent) : QWidget(parent), m_skin(skin)
{
    setFixedHeight(74);
    // Presses go to the widget underneath instead of stopping at the picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

namespace {

// Changes the painter's pen and brush and leaves them so; code that strokes afterwards has to set
// its own.
void capsule(QPainter& painter, const QRectF& rect, const QColor& fill)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

}  // namespace

void SkinPreview::paintMiniature(QPainter& painter, const QRectF& area, const AppSkin& skin)
{
    const SkinPalette ink = SkinPalette::of(skin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(area, 8, 8);
    // Keeps the square corners of the surface and the strip inside the rounded frame.
    painter.setClipPath(frame);
    painter.fillRect(area, ink.surface);
    // The sidebar strip with its two lines.
    const QRectF strip(area.left(), area.top(), 36, area.height());
    painter.fillRect(strip, ink.sidebar);
    capsule(painter, QRectF(strip.left() + 8, strip.top() + 8, 14, 3), ink.accent);
    capsule(painter, QRectF(strip.left() + 8, strip.top() + 16, 21, 3), SkinPalette::withAlpha(ink.muted, 0.4));
    // The content: a user's bubble at the trailing edge, then two lines.
    const QRectF content(strip.right() + 10, area.top() + 10, area.right() - strip.right() - 20, area.height() - 20);
    const QRectF bubble(content.right() - 30, content.top(), 30, 10);
    capsule(painter, bubble, ink.bubble);
    // The inset of 0.3 is half the pen's width, which keeps the faint border within the bubble.
    if (skin.kind() == AppSkin::Kind::classic) {
        QPen border(QColor(0x1C, 0x19, 0x17, qRound(255 * 0.06)));
        border.setWidthF(0.6);
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bubble.adjusted(0.3, 0.3, -0.3, -0.3), 5, 5);
    }
    // Placed from the bubble's bottom edge: with the area's top at 0 the bubble ends at 20 and the
    // lines start at 27 and 37.
    capsule(painter, QRectF(content.left(), bubble.bottom() + 7, 40, 3), ink.line);
    capsule(painter, QRectF(content.left(), bubble.bottom() + 17, 25, 3), ink.line);
    // The frame is stroked without the clip, which would otherwise trim its antialiased edge. The
    // half-unit inset keeps the 1-wide line inside the area.
    painter.setClipping(false);
    QPen edge(ink.line);
    edge.setWidthF(1);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.restore();
}

void SkinPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_skin.isPlain())
        paintMiniature(painter, QRectF(rect()), m_skin);
    else
        SkinArtwork::paint(painter, QRectF(rect()), m_skin, true);
}
