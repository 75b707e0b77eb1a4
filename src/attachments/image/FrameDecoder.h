#pragma once

#include <QImage>
#include <QString>
#include <optional>

// The pictures of the agent's frames (a Chrome screenshot's data URL, sent by
// the extension or whatever speaks for it): decoded only when the stored size
// is at most maxPixels, scaled while decoding where the format can. Decoding
// takes long: callers run it off the main thread.
namespace framedecoder {

// As many pixels as the toolkit decodes whole at its default allocation limit
// (128 MiB at 4 bytes a pixel): more than an 8K screen.
inline constexpr qint64 maxPixels = 33554432;

// The picture of a "data:image/...;base64," text, upright, its longer side at
// most longestSide (0: as stored); none for anything else, a picture over
// maxPixels or one that does not decode.
std::optional<QImage> fromDataURL(const QString& text, int longestSide);

// How many pictures were decoded, and how many of them on the application's thread.
int decodes();
int mainThreadDecodes();

}  // namespace framedecoder
