// Attachment costs: the text of a 300-page PDF, recognition of one scanned
// page, a 24-megapixel photo checked and re-encoded, and a 500 × 40 workbook
// written.
#include "attachments/document/ChatDocument.h"
#include "attachments/document/ScreenshotText.h"
#include "attachments/image/ImageNormalizer.h"
#include "attachments/office/Spreadsheet.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

namespace {

QFont font(int pixels)
{
    // Sizes the font in pixels, not points, so text takes the same room on the 150 dpi PDF page as
    // on a plain image.
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixels);
    return f;
}

// Draws a text PDF straight into memory, so no disk access enters the figures. It gives 300 pages
// of 40 lines, 12,000 text lines in all.
QByteArray longPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 150 dots per inch a default A4 page is about 1754 units high, so the last line, at 80 +
    // 39 × 36 = 1484, still falls on the page.
    writer.setResolution(150);
    QPainter painter(&writer);
    painter.setFont(font(20));
    for (int page = 0; page < 300; ++page) {
        // The writer already stands on its first page when painting begins; calling newPage for
        // page 0 too would leave a blank page in front.
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            painter.drawText(QPoint(80, 80 + line * 36), QStringLiteral("Page %1 line %2: quarterly report text").arg(page).arg(line));
    }
    return bytes;
}

QImage scannedPage()
{
    QImage image(1061, 1500, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font(30));
    // Odd lines are Chinese and even lines English, so recognition meets both scripts on one page.
    // The last baseline is 100 + 19 × 60 = 1240, inside the height of 1500.
    for (int line = 0; line < 20; ++line)
        painter.drawText(QPoint(80, 100 + line * 60), line % 2 ? QStringLiteral("扫描页第%1行文字内容").arg(line)
                                                              : QStringLiteral("Scanned line %1 of the page").arg(line));
    return image;
}

QByteArray photo()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    quint32 seed = 11;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The fixed seed makes the same picture on every run, and the unsigned multiplication
            // wraps modulo 2^32 by definition. The noise keeps the JPEG from shrinking to almost
            // nothing, as a smooth gradient would.
            seed = seed * 1664525u + 1013904223u;
            // Red and green rise with x and y up to 254. Blue takes the top six bits of the seed,
            // 0 to 63, times 4, so it ends at 252 and stays within a channel.
            line[x] = qRgb(x * 255 / 6000, y * 255 / 4000, int(seed >> 26) * 4);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

void pdfText(benchmark::State& state)
{
    const QByteArray pdf = longPdf();
    // This recognizer answers with empty text at once, so the figure holds no recognition time;
    // pageRecognition measures that apart.
    const chatdocument::Recognizer none = [](const QImage&) -> QString { return {}; };
    for (auto _ : state)
        benchmark::DoNotOptimize(chatdocument::read(pdf, QStringLiteral("long.pdf"), none)->text.size());
}

void pageRecognition(benchmark::State& state)
{
    const QImage page = scannedPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(screenshottext::recognize(page).size());
}

void photoNormalize(benchmark::State& state)
{
    const QByteArray bytes = photo();
    for (auto _ : state)
        benchmark::DoNotOptimize(imagenormalizer::normalize(bytes, QStringLiteral("jpeg"), QStringLiteral("p.jpg")).data.size());
}

void workbook(benchmark::State& state)
{
    QList<QStringList> rows;
    for (int r = 0; r < 500; ++r) {
        QStringList row;
        // Even columns hold text with &, < and >, which XML must escape; odd columns hold digits,
        // up to 499 × 39 = 19461.
        for (int c = 0; c < 40; ++c)
            row.append(c % 2 ? QString::number(r * c) : QStringLiteral("单元格 %1-%2 & <text>").arg(r).arg(c));
        rows.append(row);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(spreadsheet::make(rows).size());
}

// Fixed iteration counts stop the library from repeating these slow cases until its minimum time
// is reached. Real time also counts work done on other threads.
BENCHMARK(pdfText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(pageRecognition)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(photoNormalize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(workbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform while the application object is built, so the variable must be set
    // before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
