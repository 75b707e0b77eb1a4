/*
 * Loads an SVG from the program's resources and renders it to a transparent image, thickening its
 * strokes in the source text first when semibold is asked for. Nothing is cached here; drawingKey
 * gives callers a key built from the same four inputs.
 */
#include "ui/kit/IconDrawing.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

// Q_INIT_RESOURCE declares a function of the global namespace, so it has to be used outside
// namespace icons.
static void initUiResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace icons {

namespace {

// Every stroke-width="w" of the drawing as 4/3 w.
QByteArray widerStrokes(const QByteArray& source)
{
    thread_local const QRegularExpression width(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    QString text = QString::fromUtf8(source);
    QString out;
    qsizetype last = 0;
    for (auto it = width.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        // A width of 1.5 becomes 2; the text between matches is copied unchanged.
        out += QStringLiteral("stroke-width=\"%1\"").arg(match.captured(1).toDouble() * 4.0 / 3.0);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out.toUtf8();
}

}  // namespace

QString drawingPath(const QString& name)
{
    // The static's initialiser runs once, even when several threads arrive together, and before
    // the first path is handed out.
    static const bool loaded = (initUiResources(), true);
    Q_UNUSED(loaded);
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

QString drawingKey(const QString& name, int size, qreal devicePixelRatio, bool semibold)
{
    // For example "pin|14|2|b" for a semibold pin of 14 points at ratio 2.
    return name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + QString::number(devicePixelRatio) +
           (semibold ? QStringLiteral("|b") : QString());
}

QImage drawing(const QString& name, int size, qreal devicePixelRatio, bool semibold)
{
    QFile file(drawingPath(name));
    if (size <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray source = file.readAll();
    if (semibold)
        source = widerStrokes(source);
    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return {};
    // 14 points at ratio 2 make 28 x 28 pixels; with the ratio set on the image, the painter below
    // still works in 14 x 14 points.
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

}  // namespace icons
