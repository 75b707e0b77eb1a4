#pragma once

#include "store/Attachment.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Checks, downscales and re-encodes an attached or pasted image so that it
// can be stored and sent: at most maxPixels, the longer side stepped down
// from 2,048 until the encoding fits maxEncoded, PNG for PNG, TIFF and images
// with alpha, JPEG otherwise.
namespace imagenormalizer {

inline constexpr qint64 maxPixels = 100000000;
inline constexpr qsizetype maxEncoded = 3145728;
inline constexpr int previewSide = 320;

// The kind of a supported image by its content ("jpeg", "png", "webp",
// "tiff", "heic", "gif"), or none.
std::optional<QString> kind(const QByteArray& bytes);

// Throws WorkspaceError.
PreparedChatImage normalize(const QByteArray& bytes, const QString& kind, const QString& name);

}  // namespace imagenormalizer
