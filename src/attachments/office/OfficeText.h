#pragma once

#include "base/CancellationToken.h"

#include <QByteArray>
#include <QString>

// The text of a DOCX, XLSX or PPTX package: paragraphs, slides with a header
// line each, or sheets with one tab-separated line per row; at most
// OfficeText::limit characters. Throws WorkspaceError with
// OfficeArchive::damagedMessage() for every structural fault, Cancelled when
// cancel fires before a part.
namespace officetext {

inline constexpr qsizetype limit = 120001;
inline constexpr qint64 byteBudget = 64LL * 1024 * 1024;

// kind: "docx", "xlsx" or "pptx".
QString read(const QByteArray& package, const QString& kind,
             const CancellationToken& cancel = CancellationToken::none());

// Whether a sorts before b with runs of digits compared by value.
bool naturalLess(const QString& a, const QString& b);

}  // namespace officetext
