/*
 * Builds PDFs, images and small office packages in memory for the tests, so that no sample files
 * have to be kept. Both PDF builders go through one painter routine, which either draws the
 * strings as text or draws a picture made by the image helper. The package builders wrap the
 * caller's text in minimal XML and zip it. Conversion by an external program passes through a
 * temporary folder and reports a missing or failing program as an empty optional, leaving the
 * caller to decide what that means.
 */
#include "DocumentFixtures.h"

#include "ZipBuilder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace fixtures {

namespace {

QFont documentFont(int pixelSize)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixelSize);
    return font;
}

QByteArray pdf(const QStringList& pages, bool scanned)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Painter and writer live in this inner block so that both are destroyed, painter first,
        // before the bytes are returned. The PDF is completed when they finish; returning from
        // inside the block could hand out a truncated file.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(150);
        QPainter painter(&writer);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            if (scanned) {
                if (!pages.at(i).isEmpty())
                    painter.drawImage(QPoint(60, 60), textImage(pages.at(i).split(u'\n'), 1100, 48));
            } else {
                painter.setFont(documentFont(30));
                painter.drawText(QRect(60, 60, 1100, 1600), Qt::TextWordWrap, pages.at(i));
            }
        }
    }
    return bytes;
}

}  // namespace

QByteArray textPdf(const QStringList& pages)
{
    return pdf(pages, false);
}

QByteArray scannedPdf(const QStringList& pages)
{
    return pdf(pages, true);
}

QImage textImage(const QStringList& lines, int width, int pixelSize)
{
    const int lineHeight = pixelSize * 2;
    QImage image(width, lineHeight * int(lines.size()) + pixelSize * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(documentFont(pixelSize));
    // drawText takes the baseline, hence the second pixelSize. At size 56 with two lines the
    // baselines are 112 and 224 in an image 336 high.
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(pixelSize, pixelSize + lineHeight * int(i) + pixelSize), lines.at(i));
    return image;
}

std::optional<QByteArray> tool(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(path, arguments);
    // A start failure, a run longer than four minutes, a crash and a nonzero exit code all end in
    // the same empty result.
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

std::optional<QByteArray> convert(const QByteArray& input, const QString& inName, const QString& outName,
                                  const QString& program, QStringList arguments)
{
    QTemporaryDir folder;
    const QString in = folder.filePath(inName);
    const QString out = folder.filePath(outName);
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
        return std::nullopt;
    // Closing flushes the buffered bytes, so the program started below sees the complete input.
    file.close();
    // The list was passed by value, so the caller's placeholders stay intact. {dir} serves
    // programs that accept an output directory instead of a file name.
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("{in}"), in).replace(QStringLiteral("{out}"), out).replace(QStringLiteral("{dir}"), folder.path());
    if (!tool(program, arguments))
        return std::nullopt;
    QFile result(out);
    if (!result.open(QIODevice::ReadOnly))
        return std::nullopt;
    return result.readAll();
}

QByteArray odt(const QString& contentBody)
{
    const QString content = QStringLiteral(
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>") +
        contentBody + QStringLiteral("</office:text></office:body></office:document-content>");
    // ODF packages expect the mimetype entry to come first.
    return buildZip({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text", false},
                     {QStringLiteral("content.xml"), content.toUtf8()}});
}

QByteArray pptx(const QStringList& slides)
{
    QList<ZipEntry> entries;
    // Part numbers start at 1. The slide text goes in unescaped, so a caller must escape markup
    // characters itself.
    for (qsizetype i = 0; i < slides.size(); ++i)
        entries.append({QStringLiteral("ppt/slides/slide%1.xml").arg(i + 1),
                        (QStringLiteral("<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:p><a:r><a:t>") + slides.at(i) +
                         QStringLiteral("</a:t></a:r></a:p></p:sld>"))
                            .toUtf8()});
    return buildZip(entries);
}

QByteArray encode(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the image format's own default in force.
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

}  // namespace fixtures
