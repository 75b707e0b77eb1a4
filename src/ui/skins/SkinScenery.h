#pragma once

#include "skins/AppSkin.h"

#include <QImage>
#include <QRectF>
#include <optional>

class QPainter;

// The themed skin's pictures, each loaded once on first use from the app's
// resources; one that is missing or unreadable stays absent.
class QSvgRenderer;

namespace skinimages {
const std::optional<QImage>& scenery();
const std::optional<QImage>& stampPicture();
// The vector pictures; null when missing.
QSvgRenderer* chartBadge();
QSvgRenderer* chatOrnament();
// The navigator sticker's picture.
const std::optional<QImage>& sticker();
}  // namespace skinimages

// The picture behind a skin: the themed picture, else a generated skin's
// drawn landscape, else nothing; and the window background that lays it over
// the skin's surface at the wallpaper opacity.
namespace skinscenery {

void paint(QPainter& painter, const QRectF& area, const AppSkin& skin);
// min(0.2 with reduced transparency else 1, the stored opacity or 0.4).
double wallpaperOpacity(std::optional<double> stored, bool reduceTransparency);
void paintBackground(QPainter& painter, const QRectF& area, const AppSkin& skin, std::optional<double> stored,
                     bool reduceTransparency);

}  // namespace skinscenery
