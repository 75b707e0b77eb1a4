/*
 * Resolves a path through realpath on its raw bytes; an empty path, or any failure of realpath,
 * gives nullopt.
 */
#include "projects/git/ResolvedPath.h"

#include "base/RawName.h"

#include <QFile>
#include <climits>
#include <cstdlib>

namespace resolvedpath {

std::optional<QString> of(const QString& path)
{
    char resolved[PATH_MAX];
    if (path.isEmpty() || !::realpath(rawname::encoded(path).constData(), resolved))
        return std::nullopt;
    return rawname::decoded(resolved);
}

}  // namespace resolvedpath
