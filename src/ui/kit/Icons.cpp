#include "ui/kit/Icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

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

// Every stroke-width="w" of the drawing as 4/3 w.
QByteArray widerStrokes(const QByteArray& source)
{
    static const QRegularExpression width(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    QString text = QString::fromUtf8(source);
    QString out;
    qsizetype last = 0;
    for (auto it = width.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += QStringLiteral("stroke-width=\"%1\"").arg(match.captured(1).toDouble() * 4.0 / 3.0);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out.toUtf8();
}

}  // namespace

bool exists(const QString& name)
{
    return QFile::exists(path(name));
}

QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal ratio, bool semibold)
{
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + colour.name(QColor::HexArgb) +
                        QLatin1Char('|') + QString::number(ratio) + (semibold ? QStringLiteral("|b") : QString());
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray source = file.readAll();
    if (semibold)
        source = widerStrokes(source);
    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return {};
    QPixmap image(QSize(size, size) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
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
