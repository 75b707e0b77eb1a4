#pragma once

#include <QColor>
#include <QString>
#include <optional>

class QPainter;
class QRectF;

// The rail icons drawn by the app itself; the raw value is the icon name.
enum class ModuleRailSymbol {
    materials,  // "materials"
    tasks,      // "tasks"
    robot,      // "robot"
};

std::optional<ModuleRailSymbol> moduleRailSymbolFromRawValue(const QString& raw);
QString moduleRailSymbolRawValue(ModuleRailSymbol symbol);

namespace railartwork {

// Draws the 18 x 18 artwork centred in box with the line colour ink; the
// materials front sheet is filled with fill (the skin's text colour when
// selected, its sidebar colour otherwise).
void paint(QPainter& painter, const QRectF& box, ModuleRailSymbol symbol, bool selected, const QColor& ink,
           const QColor& fill);
// The 16 x 16 branch glyph scaled by scale about the centre of box.
void paintReviewBranch(QPainter& painter, const QRectF& box, const QColor& ink, double scale = 1.0);

}  // namespace railartwork
