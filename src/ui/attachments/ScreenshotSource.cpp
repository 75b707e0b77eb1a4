/*
 * Decodes a tile's or viewer's image from a draft's bytes or a saved file, through one in-memory
 * buffer, so both kinds take the same path.
 */
#include "ui/attachments/ScreenshotSource.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

QImage ScreenshotSource::decode(std::optional<int> maxPixel) const
{
    if (const auto* draft = std::get_if<PreparedChatImage>(&value); draft && maxPixel)
        return draft->thumbnail;
    QByteArray bytes;
    if (const auto* draft = std::get_if<PreparedChatImage>(&value)) {
        bytes = draft->data;
    } else {
        QFile file(std::get<QString>(value));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        bytes = file.read(3145728 + 1);  // stored chat images are at most 3 MiB
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!maxPixel) {
        reader.setAutoTransform(false);
        return reader.read();
    }
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // With a bound of 320, 4000x3000 is decoded as 320x240. A 5000x10 strip would get height 0, so
    // expandedTo() makes it 320x1.
    if (size.isValid() && std::max(size.width(), size.height()) > *maxPixel)
        reader.setScaledSize(size.scaled(*maxPixel, *maxPixel, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}
