#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// Documents and images made by the tests themselves.
namespace fixtures {

// A PDF whose pages carry the texts as a text layer.
QByteArray textPdf(const QStringList& pages);
// A PDF whose pages are pictures of the texts (no text layer); empty texts give blank pages.
QByteArray scannedPdf(const QStringList& pages);
// A picture of lines of text, black on white.
QImage textImage(const QStringList& lines, int width = 1400, int pixelSize = 56);

// Runs a tool; its output, or none when it is missing or fails.
std::optional<QByteArray> tool(const QString& program, const QStringList& arguments);
// Converts bytes through a tool that reads a file and writes another: {in} and {out} in arguments.
std::optional<QByteArray> convert(const QByteArray& input, const QString& inName, const QString& outName,
                                  const QString& program, QStringList arguments);

QByteArray odt(const QString& contentBody);
QByteArray pptx(const QStringList& slides);
QByteArray encode(const QImage& image, const char* format, int quality = -1);

}  // namespace fixtures
