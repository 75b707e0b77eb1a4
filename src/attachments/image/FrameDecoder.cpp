/*
 * Turns the base64 text of an image data URL into a picture, refusing bad input in order of cost:
 * the prefix, the encoding, then the size read from the header, before any pixels are decoded.
 * Each refusal returns nullopt. Two process-wide atomic counters record the decodes, so they can
 * be read from any thread.
 */
#include "attachments/image/FrameDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThread>

#include <atomic>

namespace framedecoder {

namespace {

std::atomic<int> g_decodes{0};
std::atomic<int> g_mainThreadDecodes{0};

}  // namespace

std::optional<QImage> fromDataURL(const QString& text, int longestSide)
{
    if (!text.startsWith(QStringLiteral("data:image/")))
        return std::nullopt;
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0 || !text.left(comma).endsWith(QStringLiteral(";base64")))
        return std::nullopt;
    // Without the abort option Qt would skip invalid characters and decode the rest.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(*decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // A JPEG decodes scaled past the allocation limit, at the cost of its stored size: that is bounded.
    const QSize size = reader.size();
    // Widened before multiplying so that the product cannot overflow int. 8192 x 4096 is exactly
    // maxPixels and passes.
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    // The bounding box is square, so the limit holds whichever way the picture is turned
    // afterwards. 4000 x 10 at 100 scales to 100 x 0, which expandedTo lifts to 100 x 1.
    if (longestSide > 0 && std::max(size.width(), size.height()) > longestSide)
        reader.setScaledSize(size.scaled(longestSide, longestSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    // Counted before the read, so a read that fails is included.
    ++g_decodes;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++g_mainThreadDecodes;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

int decodes()
{
    return g_decodes.load();
}

int mainThreadDecodes()
{
    return g_mainThreadDecodes.load();
}

}  // namespace framedecoder
