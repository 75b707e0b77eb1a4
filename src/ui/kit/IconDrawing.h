#pragma once

#include <QImage>
#include <QString>

// The drawing of a bundled SVG icon before it is given a colour: its shape in
// the alpha of a premultiplied image of size x size points at the ratio.
// Made on any thread.
namespace icons {

QString drawingPath(const QString& name);
QImage drawing(const QString& name, int size, qreal devicePixelRatio, bool semibold);
// What tells one drawing from another.
QString drawingKey(const QString& name, int size, qreal devicePixelRatio, bool semibold);

}  // namespace icons
