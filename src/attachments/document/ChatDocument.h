#pragma once

#include "base/CancellationToken.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

// The text of an attached document (PDF with recognition of scanned pages,
// DOC, DOCX, ODT, RTF, XLSX, PPTX), capped at cap characters.
namespace chatdocument {

inline constexpr qsizetype cap = 120000;
inline constexpr int recognizedPages = 10;
inline constexpr int scannedBelow = 16;
inline constexpr int renderSide = 1500;

struct Text {
    QString text;     // capped
    QString summary;  // "PDF · 3 页" or "DOCX · 12 KB"
};

// A page image → its text; throws when nothing is recognised.
using Recognizer = std::function<QString(const QImage&)>;

// None for a kind it does not read (decided by the extension of fileName and
// the PDF signature). Throws WorkspaceError, or Cancelled before a page or part.
std::optional<Text> read(const QByteArray& bytes, const QString& fileName, const Recognizer& recognize = {},
                         const CancellationToken& cancel = CancellationToken::none());

// text with at most cap characters; a cut text ends with a notice naming pages when given.
QString capped(const QString& text, std::optional<int> pages);

// A PDF page image with its longer side at renderSide, the page's rotation applied; null when it cannot be drawn.
QImage rasterize(const QByteArray& pdf, int pageIndex);

}  // namespace chatdocument
