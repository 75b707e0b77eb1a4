/*
 * Supplies the folder icon of a project group: the shared icon set gives the closed one, and the
 * open one is stroked here from openOutline() and cached by colour and pixel ratio.
 */
#include "ui/window/SidebarProjectFolder.h"

#include "ui/kit/Icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace SidebarProjectFolder {

// The path stays open and is meant for stroking. It runs from the right end of the back over the
// tab, down the left side, along the bottom, up the front flap and back left along its top edge.
QPainterPath openOutline()
{
    QPainterPath path;
    path.moveTo(13.5, 7.2);
    path.lineTo(13.0, 5.6);
    path.quadTo(12.7, 4.2, 11.2, 4.2);
    path.lineTo(8.1, 4.2);
    path.cubicTo(6.7, 4.2, 5.9, 2.7, 4.5, 2.7);
    path.lineTo(3.1, 2.7);
    path.quadTo(1.1, 2.7, 1.3, 4.8);
    path.lineTo(1.9, 12.0);
    path.quadTo(2.0, 13.2, 3.5, 13.2);
    path.lineTo(11.0, 13.2);
    path.quadTo(12.2, 13.2, 12.7, 12.1);
    path.lineTo(14.8, 8.6);
    path.quadTo(15.5, 7.2, 14.1, 7.2);
    path.lineTo(5.3, 7.2);
    path.quadTo(4.1, 7.2, 3.5, 8.3);
    path.lineTo(1.9, 11.4);
    return path;
}

QIcon icon(bool expanded, const QColor& colour)
{
    if (!expanded)
        return icons::icon(QStringLiteral("folder"), 14, colour);
    static QHash<QString, QIcon> cache;
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QString key = colour.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(ratio);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // At ratio 2 this holds 32 x 32 pixels. Setting the ratio before painting keeps the painter in
    // the outline's 16 x 16 units.
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawPath(openOutline());
    painter.end();
    const QIcon made(pixmap);
    cache.insert(key, made);
    return made;
}

}  // namespace SidebarProjectFolder
