#pragma once

#include <QString>
#include <optional>

namespace resolvedpath {

// The path with every link and dot resolved (realpath), or nothing when a part of it is missing.
std::optional<QString> of(const QString& path);

}  // namespace resolvedpath
