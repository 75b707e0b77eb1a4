/*
 * Paints a plugin's square mark at a fixed size. paintEvent() lays the white tile when the size
 * calls for it, then takes the first that applies: artwork from the resources, the four-square
 * grid, or a coloured symbol. An empty name from symbolName() is what selects the grid.
 */
#include "ui/customize/CatalogMark.h"

#include "ui/kit/Icons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

CatalogMark::CatalogMark(std::optional<QString> id, int size, QWidget* parent)
    : QWidget(parent), m_id(std::move(id)), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

QString CatalogMark::artworkPath(const QString& id)
{
    return QStringLiteral(":/plugins/plugin-") + id + QStringLiteral(".png");
}

QString CatalogMark::symbolName(const std::optional<QString>& id)
{
    // A missing id equals none of these names and falls through to the puzzle piece.
    if (id == QStringLiteral("chrome"))
        return QStringLiteral("globe");
    if (id == QStringLiteral("browser"))
        return QStringLiteral("safari");
    if (id == QStringLiteral("learn"))
        return {};
    if (id == QStringLiteral("tasks"))
        return QStringLiteral("checkmark.circle.fill");
    return QStringLiteral("puzzlepiece.extension");
}

void CatalogMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal size = m_size;
    const bool tile = m_size >= tileThreshold;
    if (tile) {
        QPainterPath path;
        // The half-point inset centres the one-point border inside the widget: at size 28 the path
        // runs from 0.5 to 27.5, so the stroke covers 0 to 28 and is not clipped.
        path.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 9, 9);
        painter.fillPath(path, Qt::white);
        painter.setPen(QPen(QColor::fromRgbF(0.91f, 0.91f, 0.91f), 1));
        painter.drawPath(path);
    }

    if (m_id && QFile::exists(artworkPath(*m_id))) {
        // On a tile of 40 the padding is 6 and the box 28 wide. A 200 by 100 image is fitted to 28
        // by 14 and centred, with its top at 13.
        const qreal padding = tile ? 0.15 * size : 0;
        const QRectF box(padding, padding, size - 2 * padding, size - 2 * padding);
        QImage image(artworkPath(*m_id));
        const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                                 fitted.height()),
                          image);
        return;
    }

    const QString symbol = symbolName(m_id);
    if (symbol.isEmpty()) {
        // Four squares, two by two, 1.3 points apart.
        const qreal padding = 0.23 * size;
        const qreal gap = 1.3;
        // At size 40 the padding is 9.2, leaving (40 - 18.4 - 1.3) / 2 = 10.15 for each square.
        const qreal cell = (size - 2 * padding - gap) / 2;
        const QColor colours[4] = {QColor::fromRgbF(0.95f, 0.32f, 0.14f), QColor::fromRgbF(0.49f, 0.73f, 0),
                                   QColor::fromRgbF(0, 0.63f, 0.94f), QColor::fromRgbF(1, 0.73f, 0)};
        // i % 2 gives the column and i / 2 the row, so the colours run left to right, top row
        // first.
        for (int i = 0; i < 4; ++i)
            painter.fillRect(QRectF(padding + (i % 2) * (cell + gap), padding + (i / 2) * (cell + gap), cell, cell), colours[i]);
        return;
    }
    const bool large = m_id == QStringLiteral("chrome") || m_id == QStringLiteral("browser");
    const QColor colour = symbol == QStringLiteral("puzzlepiece.extension") ? palette().color(QPalette::PlaceholderText)
                                                                            : QColor(0, 122, 255);
    // Rounded to whole points for the pixmap: at size 40 the glyph is 29 when large, else 25.
    const int glyph = int(std::round((large ? 0.72 : 0.63) * size));
    const QRectF box((size - glyph) / 2.0, (size - glyph) / 2.0, glyph, glyph);
    // The pixmap is asked for at the screen's pixel ratio to stay sharp, and the empty source
    // rectangle means all of it.
    painter.drawPixmap(box, icons::pixmap(symbol, glyph, colour, devicePixelRatioF()), QRectF());
}
