/*
 * Turns SVG files from the built-in resources into tinted pixmaps and icons. A name becomes a
 * resource path, and each mix of name, size, colour and pixel ratio is rendered once and then
 * served from a cache shared by all callers.
 */
#include "ui/window/Icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// Stays outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initUiResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace icons {

namespace {

QString path(const QString& name)
{
    static const bool loaded = (initUiResources(), true);
    Q_UNUSED(loaded);
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

}  // namespace

bool exists(const QString& name)
{
    return QFile::exists(path(name));
}

// An unreadable SVG gives a null pixmap, which is not cached.
QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal ratio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + colour.name(QColor::HexArgb) +
                        QLatin1Char('|') + QString::number(ratio);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QSvgRenderer renderer(path(name));
    if (!renderer.isValid())
        return {};
    // Size 17 at ratio 2 allocates 34 by 34 pixels, while the painter below still works in 17 by
    // 17 units.
    QPixmap image(QSize(size, size) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        // SourceIn keeps the drawing's opacity but replaces its colours, so the SVG's own colours
        // do not matter.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, size, size), colour);
    }
    cache.insert(key, image);
    return image;
}

QIcon icon(const QString& name, int size, const QColor& colour)
{
    const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
    return QIcon(pixmap(name, size, colour, ratio));
}

}  // namespace icons
