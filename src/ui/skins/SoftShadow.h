#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

class QPainter;

// A blurred shadow of a drawn shape, as a view's shadow modifier gives it:
// the shape's coverage in one colour, softened by a radius and set off by an
// offset, drawn under the shape itself.
namespace softshadow {

// A transparent canvas for a shape of size (in points) at the painter's pixel ratio.
QImage canvas(const QPainter& painter, QSizeF size);
// Draws the shadow of shape (a canvas from above) and then shape, its top left at at.
void draw(QPainter& painter, const QImage& shape, QPointF at, const QColor& colour, double radius, QPointF offset);

}  // namespace softshadow
