#include "tools/ChromeDrawnText.h"

#include "attachments/image/FrameDecoder.h"
#include "base/IcuRegex.h"
#include "platform/TextRecognizer.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace chromedrawntext {

namespace {

const IcuRegex& boxLine()
{
    static const IcuRegex line(QStringLiteral("图形区域 \\((\\d{1,5}), (\\d{1,5}), (\\d{1,5}), (\\d{1,5})\\)"));
    return line;
}

// The screenshot's picture as stored, and its viewport.
std::optional<QImage> screenshotPicture(const QString& screenshot, QSize& viewport)
{
    const QJsonObject object = QJsonDocument::fromJson(screenshot.toUtf8()).object();
    const QStringList size = object.value(QStringLiteral("viewport")).toString().split(u'x');
    if (size.size() != 2)
        return std::nullopt;
    viewport = QSize(size[0].toInt(), size[1].toInt());
    return framedecoder::fromDataURL(object.value(QStringLiteral("dataURL")).toString(), 0);
}

// The box in grey, dark on light (a light text on a dark ground is turned over:
// the side of the middle tone most pixels are on is the ground), on a white
// margin. A box of one line is brought to the size the recogniser reads best
// (letters some 50 pixels high) and made wide enough that it is not enlarged
// again.
QImage readable(const QImage& part)
{
    QImage grey = part.convertToFormat(QImage::Format_Grayscale8);
    const bool line = grey.height() <= 160;
    if (line)
        grey = grey.scaledToHeight(110, Qt::SmoothTransformation);
    int darkest = 255;
    int lightest = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            darkest = std::min(darkest, int(row[x]));
            lightest = std::max(lightest, int(row[x]));
        }
    }
    // Stretched to the full range of tones, so that a pale print on a coloured ground stands out.
    const int range = std::max(1, lightest - darkest);
    for (int y = 0; y < grey.height(); ++y) {
        uchar* row = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            row[x] = uchar((int(row[x]) - darkest) * 255 / range);
    }
    const int middle = 128;
    qint64 light = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            light += row[x] > middle;
    }
    const bool darkBackground = light * 2 < qint64(grey.width()) * grey.height();
    if (darkBackground)
        grey.invertPixels();
    const int margin = line ? 55 : 20;
    const int width = std::max(grey.width() + 2 * margin, line ? 1000 : 0);
    QImage framed(width, grey.height() + 2 * margin, QImage::Format_Grayscale8);
    framed.fill(255u);
    QPainter painter(&framed);
    painter.drawImage(margin, margin, grey);
    return framed;
}

// The dark strokes of a readable picture widened by radius pixels each way, which fills a letter drawn
// in outline and joins one broken by thin gaps.
QImage thickened(const QImage& grey, int radius)
{
    QImage wide = grey.copy();
    for (int y = 0; y < grey.height(); ++y) {
        uchar* out = wide.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            int darkest = 255;
            for (int dy = std::max(0, y - radius); dy <= std::min(grey.height() - 1, y + radius); ++dy) {
                const uchar* row = grey.constScanLine(dy);
                for (int dx = std::max(0, x - radius); dx <= std::min(grey.width() - 1, x + radius); ++dx)
                    darkest = std::min(darkest, int(row[dx]));
            }
            out[x] = uchar(darkest);
        }
    }
    return wide;
}

// Letters and digits of text, folded as the risk check reads them.
QString lettersOf(const QString& text)
{
    QString kept;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC).toCaseFolded())
        if (c.isLetterOrNumber())
            kept += c;
    return kept;
}

struct Reading {
    textrecognizer::RatedLines plain;
    textrecognizer::RatedLines thick;
};

}  // namespace

std::optional<QRect> box(const QString& preview)
{
    const std::optional<IcuRegex::Match> match = boxLine().firstMatch(preview);
    if (!match)
        return std::nullopt;
    const QRect found(match->captured(preview, 1).toInt(), match->captured(preview, 2).toInt(),
                      match->captured(preview, 3).toInt(), match->captured(preview, 4).toInt());
    return found.isEmpty() ? std::nullopt : std::optional(found);
}

QImage cut(const QImage& picture, QSize viewport, QRect box)
{
    if (picture.isNull() || viewport.isEmpty())
        return {};
    const double sx = double(picture.width()) / viewport.width();
    const double sy = double(picture.height()) / viewport.height();
    const QRect scaled = QRect(QPoint(int(box.left() * sx), int(box.top() * sy)),
                               QPoint(int((box.left() + box.width()) * sx) - 1, int((box.top() + box.height()) * sy) - 1))
                             .intersected(picture.rect());
    return scaled.isEmpty() ? QImage() : picture.copy(scaled);
}

QCoro::Task<QString> read(QString preview, QString screenshot)
{
    const std::optional<QRect> area = box(preview);
    if (!area)
        co_return preview;
    // Decoded, cut and read off the main thread: the picture is the extension's.
    // Read as drawn and with its strokes widened: a picture made hard to read (outlined letters, thin strokes
    // across them) reads as two different texts, or as none.
    const std::optional<Reading> lines =
        co_await QtConcurrent::run([screenshot = std::move(screenshot), region = *area]() -> std::optional<Reading> {
            QSize viewport;
            const std::optional<QImage> picture = screenshotPicture(screenshot, viewport);
            if (!picture)
                return std::nullopt;
            const QImage part = cut(*picture, viewport, region);
            if (part.isNull())
                return std::nullopt;
            const QImage enlarged = readable(part);
            try {
                return Reading{textrecognizer::ratedBlock(enlarged), textrecognizer::ratedBlock(thickened(enlarged, 2))};
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    if (!lines)
        co_return preview;
    const QString words = lines->plain.lines.join(u' ').simplified().left(100);
    const QString widened = lines->thick.lines.join(u' ').simplified().left(100);
    const std::optional<IcuRegex::Match> match = boxLine().firstMatch(preview);
    QString read = QStringLiteral("识别到的文字「") + words + QStringLiteral("」");
    if (words.isEmpty() && widened.isEmpty())
        read = noWords;
    else if (lettersOf(words) != lettersOf(widened))
        read = unsure + QStringLiteral("（识别到「") + words + QStringLiteral("」或「") + widened + QStringLiteral("」）");
    else if (lines->plain.lowest < sureConfidence)
        read = unsure + QStringLiteral("（识别到「") + words + QStringLiteral("」）");
    co_return preview.left(match->start) + read + preview.mid(match->start + match->length());
}

}  // namespace chromedrawntext
