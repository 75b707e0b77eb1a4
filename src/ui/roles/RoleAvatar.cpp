/*
 * Draws a role's round portrait, either as a widget or as a standalone pixmap. The overloads
 * taking a role look its portrait up by id and pass it to the portrait versions, so there is one
 * drawing routine. The widget keeps only the portrait and its size, and calls that routine on
 * every paint.
 */
#include "ui/roles/RoleAvatar.h"

#include "ui/roles/RolePortraitImages.h"
#include "ui/kit/Icons.h"

#include <QPainter>
#include <QPainterPath>

RoleAvatar::RoleAvatar(const GPTProfile& profile, const std::optional<RolePortraits>& portraits, int size, QWidget* parent)
    : RoleAvatar(portraitOf(profile, portraits), size, parent)
{
}

RoleAvatar::RoleAvatar(const std::optional<RolePortrait>& portrait, int size, QWidget* parent)
    : QWidget(parent), m_portrait(portrait), m_size(size)
{
    // The avatar is decoration: mouse events pass to the widget beneath it, and it takes no
    // keyboard focus.
    setFixedSize(size, size);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void RoleAvatar::setPortrait(const std::optional<RolePortrait>& portrait)
{
    // An unchanged portrait causes no repaint.
    if (portrait == m_portrait)
        return;
    m_portrait = portrait;
    update();
}

std::optional<RolePortrait> RoleAvatar::portraitOf(const GPTProfile& profile, const std::optional<RolePortraits>& portraits)
{
    return portraits ? portraits->value(profile.id) : std::nullopt;
}

QPixmap RoleAvatar::render(const GPTProfile& profile, const std::optional<RolePortraits>& portraits, int size,
                           qreal devicePixelRatio, const QColor& dimmed)
{
    return render(portraitOf(profile, portraits), size, devicePixelRatio, dimmed);
}

QPixmap RoleAvatar::render(const std::optional<RolePortrait>& portrait, int size, qreal devicePixelRatio,
                           const QColor& dimmed)
{
    // The pixmap is sized in device pixels, at least one: size 56 at ratio 1.5 gives 84. Once the
    // ratio is set on it, the drawing below works in points from 0 to size.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, size, size);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.setClipPath(circle);

    std::optional<QImage> picture;
    // The picture stays empty when no portrait is assigned and also when the lookup yields no
    // image; both lead to the fallback symbol.
    if (portrait)
        picture = roleportraitimages::image(*portrait);
    if (picture) {
        // Fill the square, the overflow cropped.
        const QSizeF source = picture->size();
        // The larger scale covers the square on both axes. For size 56 and a 200 by 100 picture it
        // is max(0.28, 0.56) = 0.56, so 112 by 56 is drawn from x = -28 and the circle clips the
        // sides.
        const qreal scale = qMax(size / source.width(), size / source.height());
        const QSizeF drawn = source * scale;
        const QRectF target((size - drawn.width()) / 2, (size - drawn.height()) / 2, drawn.width(), drawn.height());
        painter.drawImage(target, *picture);
    } else {
        painter.drawPixmap(square.toRect(), icons::pixmap(QStringLiteral("person.crop.circle"), size, dimmed, devicePixelRatio));
    }
    // The clip is lifted so that it does not trim the ring's soft outer edge.
    painter.setClipping(false);
    QPen ring(QColor(0, 0, 0, qRound(255 * 0.08)));
    ring.setWidthF(0.5);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the pen's 0.5 width puts the ring's outer edge exactly on the square's
    // border, so it is not cut off.
    painter.drawEllipse(square.adjusted(0.25, 0.25, -0.25, -0.25));
    return out;
}

void RoleAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Rendering afresh picks up the current screen's pixel ratio and the current palette.
    painter.drawPixmap(0, 0, render(m_portrait, m_size, devicePixelRatioF(),
                                    palette().color(QPalette::PlaceholderText)));
}
