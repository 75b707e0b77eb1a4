/*
 * Serves coloured pixmaps from two caches: finished pixmaps by name, size, colour, ratio and
 * weight, and uncoloured shapes by the same key without the colour. A miss in both takes a shape
 * from StartIcons or else renders it, then tints a copy.
 */
#include "ui/kit/Icons.h"

#include "ui/kit/IconDrawing.h"
#include "ui/kit/StartIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>

namespace icons {

bool exists(const QString& name)
{
    return QFile::exists(drawingPath(name));
}

QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal ratio, bool semibold)
{
    static QHash<QString, QPixmap> cache;
    // HexArgb keeps the alpha in the key, so two colours differing only in opacity get separate
    // pixmaps.
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + colour.name(QColor::HexArgb) +
                        QLatin1Char('|') + QString::number(ratio) + (semibold ? QStringLiteral("|b") : QString());
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // The drawing, the same in every colour, is kept for the others.
    static QHash<QString, QImage> drawings;
    const QString drawn = drawingKey(name, size, ratio, semibold);
    QImage shape = drawings.value(drawn);
    if (shape.isNull()) {
        shape = StartIcons::process().take(drawn).value_or(QImage());
        if (shape.isNull())
            shape = drawing(name, size, ratio, semibold);
        // Failures are not cached, so an unknown name is looked up again at each call.
        if (shape.isNull())
            return {};
        // Stored before the tint: painting on shape detaches it from the cached image, which stays
        // uncoloured.
        drawings.insert(drawn, shape);
    }
    {
        QPainter painter(&shape);
        // SourceIn puts the colour only where the shape has alpha, scaled by that alpha, so smooth
        // edges survive.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, size, size), colour);
    }
    const QPixmap image = QPixmap::fromImage(std::move(shape));
    cache.insert(key, image);
    return image;
}

QIcon icon(const QString& name, int size, const QColor& colour)
{
    // Without an application object there is no screen ratio to ask for, so 1.0 is used.
    const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
    return QIcon(pixmap(name, size, colour, ratio));
}

}  // namespace icons
