#include "ui/library/MaterialPreviewImage.h"

#include "attachments/image/ImageNormalizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QThread>

#include <atomic>
#include <unistd.h>

namespace materialpreviewimage {

namespace {

std::atomic<int>& all()
{
    static std::atomic<int> count{0};
    return count;
}

std::atomic<int>& onMainThread()
{
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

Decoded decode(int fd, const QByteArray& format)
{
    ++all();
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++onMainThread();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {QImage(), file.errorString()};
    }
    // The descriptor shares its offset with the one the preview opened.
    file.seek(0);
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    // Scaled to the shown width as it is read, upright: a turned picture is as wide as it is stored tall.
    const QSize stored = reader.size();
    // Scaled decoding passes the reader's allocation limit: a raster's own size is bounded instead.
    const bool vector = reader.format() == "svg" || reader.format() == "svgz";
    if (!vector && stored.isValid() && qint64(stored.width()) * stored.height() > imagenormalizer::maxPixels)
        return {QImage(), QStringLiteral("无法读取图片尺寸，或图片超过 1 亿像素。")};
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turned ? stored.transposed() : stored;
    if (upright.isValid() && upright.width() > shownWidth) {
        const QSize target = upright.scaled(shownWidth, upright.height(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(turned ? target.transposed() : target);
    }
    Decoded decoded;
    decoded.image = reader.read();
    if (decoded.image.isNull())
        decoded.error = reader.errorString();
    else if (decoded.image.width() > shownWidth)
        decoded.image = decoded.image.scaledToWidth(shownWidth, Qt::SmoothTransformation);
    return decoded;
}

int decodes()
{
    return all().load();
}

int mainThreadDecodes()
{
    return onMainThread().load();
}

}  // namespace materialpreviewimage
