#pragma once

#include <QIcon>
#include <QRectF>

class QPainter;

// The app's mark from the bundled vector file, loaded once per process.
namespace TamselMark {

bool hasArtwork();
// The mark as the application's window icon.
QIcon icon();
// Draws the mark fitted without distortion into square, centred; draws
// nothing when the file is missing.
void paint(QPainter& painter, const QRectF& square);

}  // namespace TamselMark
