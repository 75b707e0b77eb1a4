#pragma once

#include "skins/AppSkin.h"

#include <QSizeF>

class QPainter;

// The drawn scenery of a generated skin: a wash in its colours, the scene of
// its motif and up to three of its stickers. Every value that looks random is
// a fixed function of the skin's id, so a skin always gets the same picture.
namespace generatedlandscape {

void paint(QPainter& painter, const QSizeF& size, const AppSkin& skin, const GeneratedSkin& design);
// frac(sin(n) * 43758.5453).
double rnd(qint64 n);
// 17 times the first byte of the id.
qint64 seed(const QUuid& id);
double stickerSize(double width);

}  // namespace generatedlandscape
