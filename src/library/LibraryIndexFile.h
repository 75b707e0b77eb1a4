#pragma once

#include "library/LibraryIndex.h"

#include <QDateTime>
#include <QString>

// Reading library.json at start. An index that does not decode is moved aside
// (never over an earlier copy) so the library can start afresh; one that
// cannot be read, or not moved, is left alone and the library refuses changes.
struct LibraryIndexLoad {
    enum class Outcome { loaded, missing, movedAside, unreadable };
    Outcome outcome = Outcome::missing;
    LibraryIndex index;
    QString problem;    // the read or decode error
    QString keptCopy;   // for movedAside

    // The text shown to the user; empty for loaded and missing.
    QString message() const;
};

namespace libraryindexfile {

LibraryIndexLoad read(const QString& path, const QDateTime& now);

}  // namespace libraryindexfile
