#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// File-system answers the inspector's rules rest on. Paths are standardized
// lexically (QDir::cleanPath); only resolved() follows symbolic links, and the
// file-type questions never do (lstat), so "regular" and "link" are answers
// about the item itself.
namespace inspectorpaths {

// The local file URL with symbolic links resolved as far as the path exists,
// the rest appended lexically, then standardized. Not a local file: unchanged.
QUrl resolved(const QUrl& url);

// The components of a standardized local path ("/" has none).
QStringList components(const QString& path);

// Whether location lies strictly below root once both are resolved; false
// for a URL that is not a local file and for the root itself.
bool strictlyInside(const QUrl& location, const QUrl& root);

// Whether some root holds location strictly inside it.
bool insideAny(const QUrl& location, const QList<QUrl>& roots);

// lstat: a regular file itself; false for a link, a folder or a failed query.
bool isRegularFile(const QString& path);
// lstat: whether the item is a symbolic link; a failed query counts as one.
bool isLinkOrUnknown(const QString& path);
// lstat: the size of a regular file; none for anything else or a failed query.
std::optional<qint64> regularFileSize(const QString& path);

// The lower-cased extension of a file name or path ("" when it has none).
QString extension(const QString& nameOrPath);

}  // namespace inspectorpaths
