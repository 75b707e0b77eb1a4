/*
 * Identifies an image by its content and re-encodes it at shrinking sizes until the result fits
 * maxEncoded. The size is read from the header first, so the pixel limit is enforced before
 * anything is decoded. Each attempt then decodes the original bytes through thumbnail and passes
 * the picture to encode; the same helper finally makes the preview from the encoded result.
 * Failures in normalize are thrown as WorkspaceError with a message for the user.
 */
#include "attachments/image/ImageNormalizer.h"

#include "attachments/image/HeicImage.h"
#include "base/Errors.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QUuid>

namespace {

// Must stay in descending order, as normalize stops at the first size that fits.
constexpr int steps[] = {2048, 1440, 1024, 768};

[[noreturn]] void fail(const char* message)
{
    throw WorkspaceError(QString::fromUtf8(message));
}

// The stored (untransformed) size of the first image.
std::optional<QSize> storedSize(const QByteArray& bytes, const QString& kind)
{
    // For HEIC this is the displayed size, which matches the already rotated picture that
    // heicimage::decode returns.
    if (kind == u"heic")
        return heicimage::size(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return size;
}

// The first image upright, its longer side at most side; scaled while decoding where the format can.
QImage thumbnail(const QByteArray& bytes, const QString& kind, const QSize& stored, int side, bool upright)
{
    const QSize target = stored.scaled(QSize(side, side), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (kind == u"heic") {
        const QImage image = heicimage::decode(bytes);
        if (image.isNull() || image.size() == target)
            return image;
        // The target already carries the right proportions, so ignoring the aspect ratio here only
        // avoids a second rounding.
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The limit set below works out at 400000000 / 1048576 = 381 whole MiB, plus 1 for the
    // fraction cut off.
    QImageReader reader(&buffer);
    // Formats that cannot decode scaled decode whole; the pixel check bounds that (4 bytes a pixel).
    reader.setAllocationLimit(int(imagenormalizer::maxPixels * 4 / (1024 * 1024)) + 1);
    reader.setAutoTransform(upright);
    if (target != stored)
        reader.setScaledSize(target);
    return reader.read();
}

// JPEG has no alpha channel, hence the conversion to RGB32; normalize asks for PNG whenever the
// picture has one.
QByteArray encode(const QImage& image, bool png)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, png ? "png" : "jpeg");
    if (!writer.canWrite())
        fail("无法保存归一化的图片。");
    if (!png)
        writer.setQuality(85);
    if (!writer.write(png ? image : image.convertToFormat(QImage::Format_RGB32)))
        fail("图片编码失败。");
    return bytes;
}

}  // namespace

namespace imagenormalizer {

std::optional<QString> kind(const QByteArray& bytes)
{
    if (heicimage::isHeic(bytes))
        return QStringLiteral("heic");
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format == "jpeg" || format == "jpg")
        return QStringLiteral("jpeg");
    if (format == "png" || format == "webp" || format == "tiff" || format == "gif")
        return QString::fromLatin1(format);
    return std::nullopt;
}

PreparedChatImage normalize(const QByteArray& bytes, const QString& kind, const QString& name)
{
    // The sides are checked for zero before the division, and dividing avoids an overflowing
    // product. 10000 x 10000 passes, as 100000000 / 10000 is 10000; a width of 10001 fails.
    const std::optional<QSize> stored = storedSize(bytes, kind);
    if (!stored || stored->width() <= 0 || stored->height() <= 0 ||
        qint64(stored->width()) > maxPixels / stored->height())
        fail("无法读取图片尺寸，或图片超过 1 亿像素。");
    const int longer = std::max(stored->width(), stored->height());
    QImage image;
    QByteArray data;
    bool png = false;
    // Taking the smaller value never enlarges: a longer side of 1000 is tried at 1000 three times,
    // then at 768.
    for (const int step : steps) {
        image = thumbnail(bytes, kind, *stored, std::min(step, longer), true);
        if (image.isNull())
            fail("无法解码图片。");
        png = kind == u"png" || kind == u"tiff" || image.hasAlphaChannel();
        data = encode(image, png);
        if (data.size() <= maxEncoded)
            break;
    }
    if (data.size() > maxEncoded)
        fail("图片压缩后仍超过可发送大小。");
    // Orientation is already applied to the encoded pixels, so upright is false here.
    QImage preview = thumbnail(data, png ? QStringLiteral("png") : QStringLiteral("jpeg"), image.size(),
                               std::min(previewSide, std::max(image.width(), image.height())), false);
    if (preview.isNull())
        preview = image;
    PreparedChatImage prepared;
    prepared.thumbnail = preview;
    prepared.reference.id = QUuid::createUuid();
    prepared.reference.name = name;
    prepared.reference.format = png ? ChatImageReference::Format::png : ChatImageReference::Format::jpg;
    prepared.data = data;
    return prepared;
}

}  // namespace imagenormalizer
