#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The bundled SVG icons under their symbol names ("house.fill", "pin.slash"),
// drawn in one colour.
namespace icons {

// An icon of size x size points in colour; empty for an unknown name.
// Semibold draws its lines a third wider.
QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio = 1.0,
               bool semibold = false);
QIcon icon(const QString& name, int size, const QColor& colour);
bool exists(const QString& name);

}  // namespace icons
