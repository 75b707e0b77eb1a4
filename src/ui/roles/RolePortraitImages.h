#pragma once

#include "roles/records/RolePortrait.h"

#include <QImage>
#include <optional>

// The portraits' pictures, decoded on first use and then served from a
// process-wide cache. Main thread only.
namespace roleportraitimages {

// The picture, or none when the resource is missing or unreadable (nothing
// is cached then, so the next call tries again).
std::optional<QImage> image(const RolePortrait& portrait);

}  // namespace roleportraitimages
