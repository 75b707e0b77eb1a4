/*
 * Draws a sticker as a picture or as text, and works out where it sits over the sidebar and over
 * the composer. SidebarSkinSticker stores the name and offset it is given; its visibility, its
 * reaction to a resize and its painting all ask the same static frame(), so they agree on when
 * there is something to draw. The painting itself goes through customskinsticker::paint, which
 * leaves the painter's state as it found it.
 */
#include "ui/skins/SkinStickers.h"

#include "skins/ThemedSkin.h"
#include "ui/skins/SkinScenery.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace customskinsticker {

double fontSize(double side)
{
    return 0.72 * side;
}

void paint(QPainter& painter, const QRectF& square, const QString& name)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto& picture = skinimages::sticker();
    if (name == themedskin::stickerID && picture) {
        // Fits the whole picture inside the square: one of 200 x 100 in a square of 48 becomes 48
        // x 24, centred.
        const QSizeF fitted = QSizeF(picture->size()).scaled(square.size(), Qt::KeepAspectRatio);
        const QRectF target(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.drawImage(target, *picture);
    } else {
        QFont font = painter.font();
        // A pixel size must be above zero, hence the floor of 1. A side of 48 gives 34.56, rounded
        // to 35.
        font.setPixelSize(std::max(1, qRound(fontSize(square.height()))));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(square, Qt::AlignCenter, name);
    }
    painter.restore();
}

}  // namespace customskinsticker

SidebarSkinSticker::SidebarSkinSticker(QWidget* sidebar) : QWidget(sidebar)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    sidebar->installEventFilter(this);
    setGeometry(sidebar->rect());
    hide();
}

void SidebarSkinSticker::setSticker(const std::optional<QString>& name, const StickerOffset& offset)
{
    m_name = name;
    m_offset = offset;
    setVisible(frame(width(), m_name, m_offset).has_value());
    raise();
    update();
}

std::optional<QRectF> SidebarSkinSticker::frame(double width, const std::optional<QString>& name,
                                                const StickerOffset& offset)
{
    if (!name)
        return std::nullopt;
    // A sidebar 180 wide gives a side of 44, and from 184 on it stays at 48. Below 158 the side
    // falls under 22 and nothing is drawn.
    const double side = std::clamp(width - 136, 0.0, 48.0);
    if (side < 22)
        return std::nullopt;
    // x and y are the centre. Before the offset, the right edge lies 52 from the sidebar's right
    // and the bottom edge at 132, whatever the side.
    const double x = width - 52 - side / 2 + double(offset.x);
    const double y = 132 - side / 2 + double(offset.y);
    return QRectF(x - side / 2, y - side / 2, side, side);
}

bool SidebarSkinSticker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The sidebar already has its new size when this event arrives, and the new width can make
        // the sticker appear or vanish.
        setGeometry(parentWidget()->rect());
        setVisible(frame(width(), m_name, m_offset).has_value());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarSkinSticker::paintEvent(QPaintEvent*)
{
    const std::optional<QRectF> square = frame(width(), m_name, m_offset);
    if (!square)
        return;
    QPainter painter(this);
    // A square comes back only when a name is set, so m_name can be dereferenced.
    customskinsticker::paint(painter, *square, *m_name);
}

namespace composerskinsticker {

QRectF frame(const QRectF& composer, const std::optional<StickerOffset>& offset)
{
    const StickerOffset shift = offset.value_or(StickerOffset{});
    const double side = 36;
    return QRectF(composer.right() - 16 - side + double(shift.x), composer.top() + double(shift.y) - 14, side, side);
}

}  // namespace composerskinsticker
