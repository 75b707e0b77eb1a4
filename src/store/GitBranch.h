#pragma once

#include <QString>
#include <optional>

namespace gitbranch {

// The branch checked out in the repository that holds folder: the text after
// "ref: refs/heads/" in the nearest .git/HEAD from the folder upwards. None
// for a detached head, no repository, a HEAD over 4,095 bytes or not UTF-8.
// Reads files: call it off the main thread.
std::optional<QString> read(const QString& folder);

}  // namespace gitbranch
