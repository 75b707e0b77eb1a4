#pragma once

#include "library/MaterialTemplate.h"

#include <QImage>
#include <QRectF>
#include <optional>

class QPainter;

// The drawn thumbnail of a template (or, with none, of the whole template
// list) on a 224 x 160 canvas, scaled uniformly into the top-left of a frame.
// Decoration only: cards paint it themselves and carry their own title.
namespace librarytemplateart {

inline constexpr double canvasWidth = 224;
inline constexpr double canvasHeight = 160;

void paint(QPainter& painter, const QRectF& frame, std::optional<MaterialTemplate> kind);
// The thumbnail in an image of size (transparent outside the canvas).
QImage render(std::optional<MaterialTemplate> kind, QSize size, qreal devicePixelRatio = 1);

// The portfolio photo, read once per process; null when it is missing or unreadable.
const QImage& photo();

}  // namespace librarytemplateart
