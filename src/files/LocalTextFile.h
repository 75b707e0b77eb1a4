#pragma once

#include "base/ModelRefusal.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace LocalFiles {

// Text files of the file tools: at most this many bytes of UTF-8 without NUL.
inline constexpr qsizetype kTextLimit = 1048576;

// ".halvex-" and a new upper-case UUID: the hidden name of temporary items.
QString temporaryName();

// Reads a regular text file without following a link as its last component.
// Throws FileError for open/stat/read failures, WorkspaceError for a file that
// is not regular, over 1 MB, not UTF-8 or holding NUL.
QString readText(const QString& path);
// The same checks on a descriptor the caller opened (and keeps owning); path
// is used in messages only.
QString readText(int fd, const QString& path);

// The refusal to write over target without the replace flag: it tells the
// model how to ask for the replacement.
ModelRefusal existingFileRefusal(const QString& target);

// Writes bytes to target atomically. A new file is created only by a rename
// that never replaces; an existing file is replaced only when replace is set
// and, with expected, only while it still holds exactly those bytes. Returns
// the replaced text, or nothing when a new file was created. Mode bits of a
// replaced file are kept. Throws FileError or WorkspaceError.
std::optional<QString> write(const QByteArray& bytes, const QString& target, bool replace,
                             const std::optional<QByteArray>& expected = std::nullopt);

}  // namespace LocalFiles
