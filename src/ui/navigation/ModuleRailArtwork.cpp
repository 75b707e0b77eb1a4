/*
 * Maps rail symbols to and from their names and draws them as vector paths with QPainter. Each
 * drawing routine saves the painter, moves the origin so that fixed design coordinates land
 * centred in the given box, strokes the shapes and restores the painter. The artwork is therefore
 * not stretched to the box; only the branch glyph takes a scale.
 */
#include "ui/navigation/ModuleRailArtwork.h"

#include <QPainter>
#include <QPainterPath>

std::optional<ModuleRailSymbol> moduleRailSymbolFromRawValue(const QString& raw)
{
    // Searches through the forward mapping, so the names are written in one place only. A new
    // symbol has to join this list as well, or its name will not be recognised.
    for (const ModuleRailSymbol symbol : {ModuleRailSymbol::materials, ModuleRailSymbol::tasks, ModuleRailSymbol::robot})
        if (moduleRailSymbolRawValue(symbol) == raw)
            return symbol;
    return std::nullopt;
}

QString moduleRailSymbolRawValue(ModuleRailSymbol symbol)
{
    switch (symbol) {
    case ModuleRailSymbol::materials:
        return QStringLiteral("materials");
    case ModuleRailSymbol::tasks:
        return QStringLiteral("tasks");
    case ModuleRailSymbol::robot:
        return QStringLiteral("robot");
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer.
    return {};
}

namespace railartwork {

namespace {

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A rounded rectangle's border drawn inside its edge.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, double width, const QColor& ink)
{
    // A pen straddles its path, so the path moves inward by half the width. At width 1.45 and
    // radius 2.4 the inset is 0.725 and the path's radius 1.675, which keeps the outer edge on
    // rect.
    const double half = width / 2;
    painter.setPen(QPen(ink, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(rect.adjusted(half, half, -half, -half), std::max(radius - half, 0.0)));
}

// Draws one sheet turned about its own centre. The shift is applied before the rotation, so it
// runs along the icon's axes and not along the tilted sheet's.
void sheet(QPainter& painter, double angle, QPointF shift, bool filled, const QColor& ink, const QColor& fill)
{
    const QRectF rect(3.5, 2, 11, 14);
    painter.save();
    painter.translate(shift);
    painter.translate(rect.center());
    painter.rotate(angle);
    painter.translate(-rect.center());
    // The fill goes down before the border, so it hides what lies below the sheet without covering
    // its own outline.
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(roundedRect(rect, 2.4));
    }
    strokeInside(painter, rect, 2.4, 1.45, ink);
    painter.restore();
}

}  // namespace

void paint(QPainter& painter, const QRectF& box, ModuleRailSymbol symbol, bool selected, const QColor& ink,
           const QColor& fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The design square is 18 wide with its centre at (9, 9); a 30 x 30 box at the origin moves
    // the drawing by (6, 6).
    painter.translate(box.center() - QPointF(9, 9));
    switch (symbol) {
    case ModuleRailSymbol::materials:
        // The back sheet must come first: the filled front sheet then covers the part where they
        // overlap.
        sheet(painter, 15, QPointF(2, -1), false, ink, fill);
        sheet(painter, -7, QPointF(-2, 1.8), true, ink, fill);
        break;
    case ModuleRailSymbol::tasks: {
        // Here selection thickens the line; the other two symbols do not read the flag and rely on
        // the colours passed in.
        QPen pen(ink, selected ? 1.65 : 1.35, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedRect(QRectF(2, 3.1, 14.2, 13), 2.5));
        painter.drawLine(QPointF(6, 1.6), QPointF(6, 4.8));
        painter.drawLine(QPointF(12.4, 1.6), QPointF(12.4, 4.8));
        QPainterPath check;
        check.moveTo(6.5, 10.5);
        check.lineTo(8.3, 12.2);
        check.lineTo(11.8, 8.1);
        painter.drawPath(check);
        break;
    }
    case ModuleRailSymbol::robot: {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ink, 1.6));
        painter.drawPath(roundedRect(QRectF(2.5, 5.6, 13, 10.4), 2));
        // One path holds the antenna, the two side stubs and the eyes as separate subpaths, so a
        // single round-capped stroke draws them all.
        QPainterPath rest;
        rest.moveTo(6, 2);
        rest.lineTo(9, 2);
        rest.lineTo(9, 5.6);
        rest.moveTo(0.6, 10.8);
        rest.lineTo(2.5, 10.8);
        rest.moveTo(15.5, 10.8);
        rest.lineTo(17.4, 10.8);
        rest.moveTo(6.7, 9.7);
        rest.lineTo(6.7, 11.8);
        rest.moveTo(11.3, 9.7);
        rest.lineTo(11.3, 11.8);
        painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(rest);
        break;
    }
    }
    painter.restore();
}

void paintReviewBranch(QPainter& painter, const QRectF& box, const QColor& ink, double scale)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // QPainter applies the last transform to the points first: the glyph's centre (8, 8) goes to
    // the origin, is scaled there, then lands on the box centre. In another order, scaling would
    // push the glyph off centre. The pen scales too, so at scale 2 the 1.25 line is 2.5 wide.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-8, -8);
    QPainterPath path;
    path.moveTo(3.7, 4.8);
    path.lineTo(3.7, 10.7);
    path.moveTo(6.9, 3.2);
    path.quadTo(12.3, 5, 12.3, 10.7);
    path.addEllipse(QRectF(2.25, 1.55, 2.9, 2.9));
    path.addEllipse(QRectF(2.25, 11.05, 2.9, 2.9));
    path.addEllipse(QRectF(10.85, 11.05, 2.9, 2.9));
    painter.setPen(QPen(ink, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

}  // namespace railartwork
