#pragma once

#include "skins/AppSkin.h"

#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

// The decorative card of a skin: a gradient in its colours with a grid, the
// sea route of themed and ocean artwork or a generated skin's mark, a shade
// and captions. compact is the gallery tile; the full form is the sidebar card.
namespace SkinArtwork {

void paint(QPainter& painter, const QRectF& area, const AppSkin& skin, bool compact);
// Themed for the themed skin, the record's motif for a generated one, none for the plain skins.
std::optional<SkinMotif> artworkMotif(const AppSkin& skin);
inline bool hasThemedArtwork(const AppSkin& skin) { return artworkMotif(skin) == SkinMotif::themed; }
QString motifSymbol(SkinMotif motif);
// The caption line over the card.
QString caption(const AppSkin& skin);

}  // namespace SkinArtwork
