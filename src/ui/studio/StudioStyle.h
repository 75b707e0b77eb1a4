#pragma once

#include "ui/kit/SkinPalette.h"

#include <QColor>
#include <QString>

class QLabel;
class QPainter;
class QRectF;

// Colours and small drawing helpers the studio views share.
namespace studiostyle {

// White on classic, the skin's surface otherwise: discs, cards and capsules.
QColor card(const SkinPalette& ink);
// The hover fill of a row: #EEECE7 on classic, selected at 65 % otherwise.
QColor hover(const SkinPalette& ink);

// Fixed status colours.
QColor teal();
QColor orange();
QColor red();
QColor green();
QColor passedReview();  // sRGB 0.07, 0.53, 0.37
QColor milestoneDone();  // sRGB 0.11, 0.5, 0.32
QColor milestoneFailed();  // sRGB 0.71, 0.2, 0.25

// A label showing one bundled symbol; its object name is the symbol name
// prefixed with "symbol:", so a view's symbols can be found by name.
QLabel* symbol(const QString& name, int size, const QColor& colour, bool semibold = false);
void setSymbol(QLabel* label, const QString& name, int size, const QColor& colour, bool semibold = false);
QString symbolName(const QLabel* label);

// A plain-text label in the system font at this size and weight.
QLabel* text(const QString& text, double points, int weight, const QColor& colour);
// A label's face as text gives it.
void style(QLabel* label, double points, int weight, const QColor& colour);

// Fills a rounded rectangle and strokes its edge inside it.
void roundedCard(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& line,
                 double lineWidth);

}  // namespace studiostyle
