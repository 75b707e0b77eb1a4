#pragma once

#include "skins/SkinChanges.h"

#include <QByteArray>
#include <optional>

class QImage;

// Which sticker place a red frame drawn on a screenshot points at: the
// sidebar (upper left) or the composer (lower right). Nothing for no frame,
// several frames, a frame elsewhere or bytes that are no image.
namespace markedslot {

// Decoding a screenshot takes tens of milliseconds: callers run it off the main thread.
std::optional<SkinSlot> find(const QByteArray& imageFile);
// The same on decoded pixels (RGBA8888, premultiplied), as the thumbnail gives them.
std::optional<SkinSlot> findInPixels(const QImage& pixels);
bool isRed(int red, int green, int blue);

// How many pictures find decoded, and how many of them on the application's thread.
int decodes();
int mainThreadDecodes();

}  // namespace markedslot
