#include "projects/git/ResolvedPath.h"

#include <QFile>
#include <climits>
#include <cstdlib>

namespace resolvedpath {

std::optional<QString> of(const QString& path)
{
    char resolved[PATH_MAX];
    if (path.isEmpty() || !::realpath(QFile::encodeName(path).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

}  // namespace resolvedpath
