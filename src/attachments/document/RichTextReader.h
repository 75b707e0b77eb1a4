#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The plain text of a word-processor file by kind ("doc", "odt", "rtf"):
// antiword and unrtf run on a private copy of the bytes, ODT by our own
// reader. None when the reader fails or is missing.
namespace richtextreader {

std::optional<QString> read(const QByteArray& bytes, const QString& kind);

// unrtf's text output without the banner it writes before the text.
QString withoutUnrtfBanner(const QString& output);

}  // namespace richtextreader
