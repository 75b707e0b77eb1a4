#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>

// HEIC/HEIF still images over libheif: the primary image, its rotation and
// mirroring applied.
namespace heicimage {

bool isHeic(const QByteArray& bytes);
// The displayed size, or none when the container cannot be read.
std::optional<QSize> size(const QByteArray& bytes);
// The decoded primary image, null on failure.
QImage decode(const QByteArray& bytes);

}  // namespace heicimage
