#pragma once

#include <QString>

namespace enginefiles {

// The path names a regular file (a symbolic link never is) of more than size bytes.
bool regular(const QString& path, qint64 largerThan);
// The muse engine's configuration root: an absolute XDG_CONFIG_HOME for the
// user's own home, else home + ".config".
QString museConfigRoot(const QString& home);

}  // namespace enginefiles
