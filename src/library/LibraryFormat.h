#pragma once

#include <QList>
#include <QString>
#include <optional>

// The kind of a library document, derived from its file name or Drive type;
// never stored. Its value is its label.
enum class LibraryFormat { page, slides, sheet, image, site, other };

namespace libraryformat {

// page, slides, sheet, image, site, other, in that order.
const QList<LibraryFormat>& all();
QString label(LibraryFormat format);
// Only the six labels, compared exactly.
std::optional<LibraryFormat> fromLabel(const QString& label);
// By the lower-cased extension of the last path component; other when none matches.
LibraryFormat of(const QString& path);

}  // namespace libraryformat
