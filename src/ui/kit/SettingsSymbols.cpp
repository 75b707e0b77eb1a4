/*
 * Renders SVG resources to pixmaps of one colour: the shape is drawn first, then its alpha masks a
 * fill of the colour. A name with no valid SVG gives a null pixmap.
 */
#include "ui/kit/SettingsSymbols.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE has to be used outside a namespace, hence a function of its own here.
static void initSettingsSymbols()
{
    Q_INIT_RESOURCE(SettingsSymbols);
}

namespace settingssymbols {

QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio)
{
    static const bool ready = (initSettingsSymbols(), true);
    (void)ready;
    QSvgRenderer renderer(QStringLiteral(":/settings-symbols/") + name + QStringLiteral(".svg"));
    if (!renderer.isValid())
        return {};
    QPixmap out(QSize(size, size) * devicePixelRatio);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(out.size())));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(out.rect(), colour);
    }
    if (name == QStringLiteral("checkmark.circle.fill")) {
        // The tick is cut in white over the filled circle.
        QPixmap tick = pixmap(QStringLiteral("checkmark"), size * 6 / 10, Qt::white, devicePixelRatio);
        // At ratio 1 the tick is drawn at its full pixel size, matching out, whose ratio is set
        // last. Size 20 at ratio 2 puts 24 pixels into 40, offset by 8.
        tick.setDevicePixelRatio(1.0);
        QPainter painter(&out);
        painter.drawPixmap(QPointF((out.width() - tick.width()) / 2.0, (out.height() - tick.height()) / 2.0), tick);
    }
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

QIcon icon(const QString& name, int size, const QColor& colour)
{
    return QIcon(pixmap(name, size, colour));
}

}  // namespace settingssymbols
