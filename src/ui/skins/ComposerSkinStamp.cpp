/*
 * Draws the composer's stamp as a white tile with one small picture inside. setSkin stores the
 * skin and asks for a repaint; paintEvent then hands that skin and the widget's rectangle to the
 * static paint, which lets content choose the picture. Since paint and content keep no state, they
 * also work with a painter and a skin from elsewhere.
 */
#include "ui/skins/ComposerSkinStamp.h"

#include "ui/skins/SkinArtwork.h"
#include "ui/skins/SkinScenery.h"
#include "ui/kit/Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor colorOf(const SkinColor& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

}  // namespace

ComposerSkinStamp::ComposerSkinStamp(QWidget* parent) : QWidget(parent)
{
    // Clicks pass through to whatever lies beneath the stamp.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Room for the tilt and the shadow around the 31-point tile.
    setFixedSize(37, 37);
}

void ComposerSkinStamp::setSkin(const AppSkin& skin)
{
    m_skin = skin;
    update();
}

// The first match wins: picture, emblem, first sticker, then symbol. paint dereferences the
// picture, record and motif without checking again, so each result may be returned only when its
// data exists. An unloaded stamp picture sends a themed skin on to the later checks.
ComposerSkinStamp::Content ComposerSkinStamp::content(const AppSkin& skin)
{
    if (skin.isPlain())
        return Content::none;
    if (SkinArtwork::hasThemedArtwork(skin) && skinimages::stampPicture())
        return Content::picture;
    if (const auto& record = skin.record()) {
        if (record->emblem)
            return Content::emblem;
        if (record->stickers && !record->stickers->isEmpty())
            return Content::sticker;
    }
    return Content::symbol;
}

bool ComposerSkinStamp::shown(const AppSkin& skin, bool hasComposerSticker)
{
    return !skin.isPlain() && !hasComposerSticker;
}

void ComposerSkinStamp::paint(QPainter& painter, const QRectF& area, const AppSkin& skin)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the centre, so the rotation turns the tile about its middle and the
    // rectangles below are symmetric around zero.
    painter.translate(area.center());
    painter.rotate(7);
    const QRectF tile(-15.5, -15.5, 31, 31);
    QPainterPath back;
    back.addRoundedRect(tile, 6, 6);
    // A soft shadow one point below.
    for (int i = 3; i >= 1; --i) {
        // Three faint layers reach 1.35, 0.9 and 0.45 beyond the tile, largest first; where they
        // overlap near the tile the shadow is darkest.
        QPainterPath halo;
        halo.addRoundedRect(tile.translated(0, 1).adjusted(-i * 0.45, -i * 0.45, i * 0.45, i * 0.45), 6 + i * 0.45,
                            6 + i * 0.45);
        painter.fillPath(halo, QColor(0, 0, 0, qRound(255 * 0.16 / 3)));
    }
    painter.fillPath(back, Qt::white);

    const QRectF inner(-12.5, -12.5, 25, 25);
    QPainterPath clip;
    clip.addRoundedRect(inner, 5, 5);
    painter.setClipPath(clip);
    switch (content(skin)) {
    case Content::picture: {
        const QImage& picture = *skinimages::stampPicture();
        // Scaled to cover the square, with the overhang clipped: a 200 x 100 picture becomes 50 x
        // 25 and loses 12.5 at each side.
        const QSizeF filled = QSizeF(picture.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(-filled.width() / 2, -filled.height() / 2, filled.width(), filled.height()), picture);
        break;
    }
    case Content::emblem:
    case Content::sticker: {
        const auto& record = *skin.record();
        QFont font = painter.font();
        font.setPixelSize(18);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(inner, Qt::AlignCenter, record.emblem ? *record.emblem : record.stickers->first());
        break;
    }
    case Content::symbol: {
        const QPixmap symbol = icons::pixmap(SkinArtwork::motifSymbol(*SkinArtwork::artworkMotif(skin)), 14,
                                             colorOf(skin.accent()),
                                             painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        if (!symbol.isNull())
            painter.drawPixmap(QPointF(-7, -7), symbol);
        break;
    }
    case Content::none:
        break;
    }
    painter.restore();
}

void ComposerSkinStamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_skin);
}
