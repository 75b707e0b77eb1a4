#pragma once

#include "library/LibraryIndex.h"

#include <QString>

// Reading library.json at start. Reading is all or nothing: a file that
// cannot be read or does not decode is left exactly as it is, and the
// library refuses every change until the user restores it.
struct LibraryIndexLoad {
    enum class Outcome { loaded, missing, unreadable };
    Outcome outcome = Outcome::missing;
    LibraryIndex index;
    QString problem;  // the read or decode error

    // The text shown to the user; empty for loaded and missing.
    QString message() const;
};

namespace libraryindexfile {

// The index is read only up to this size, and only from a regular file.
inline constexpr qsizetype maxBytes = qsizetype(64) << 20;

LibraryIndexLoad read(const QString& path);

}  // namespace libraryindexfile
