/*
 * Draws the app's mark from one shared SVG renderer, either into a pixmap for the window icon or
 * straight onto a caller's painter. Each function copes with the renderer being null.
 */
#include "ui/kit/TamselMark.h"

#include "ui/kit/Icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

QSvgRenderer* artwork()
{
    // Loaded once per process, on first use.
    static QSvgRenderer* renderer = [] {
        icons::exists(QString());  // makes sure the bundled resources are registered
        auto* loaded = new QSvgRenderer(QStringLiteral(":/TamselMark.svg"));
        // A failed load is remembered as null and not tried again in this process.
        if (!loaded->isValid()) {
            delete loaded;
            return static_cast<QSvgRenderer*>(nullptr);
        }
        return loaded;
    }();
    return renderer;
}

}  // namespace

namespace TamselMark {

bool hasArtwork()
{
    return artwork() != nullptr;
}

QIcon icon()
{
    QSvgRenderer* renderer = artwork();
    if (!renderer)
        return {};
    QPixmap image(256, 256);
    // A new pixmap's pixels are undefined until filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer->render(&painter);
    return QIcon(image);
}

void paint(QPainter& painter, const QRectF& square)
{
    QSvgRenderer* renderer = artwork();
    if (!renderer)
        return;
    QSizeF size = renderer->defaultSize();
    // Artwork of 100 by 50 in a 40 by 40 square becomes 40 by 20, with 10 free above and below.
    size.scale(square.size(), Qt::KeepAspectRatio);
    const QRectF box(QPointF(square.center().x() - size.width() / 2, square.center().y() - size.height() / 2), size);
    renderer->render(&painter, box);
}

}  // namespace TamselMark
