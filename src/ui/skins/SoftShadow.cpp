/*
 * Gives a drawn shape a soft shadow by blurring its alpha channel on the CPU. A caller gets a
 * transparent image from canvas(), paints the shape into it, ends that painter and hands the image
 * to draw(). There the coverage is copied into a padded float buffer, blurred by boxPass along
 * rows and columns, coloured, and drawn beneath the shape.
 */
#include "ui/skins/SoftShadow.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box pass of the alpha channel along a row or a column.
void boxPass(std::vector<float>& alpha, int width, int height, int radius, bool rows)
{
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    // Averages are collected here first, because the sliding sum still has to subtract the old
    // values of cells already passed.
    std::vector<float> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& {
            return rows ? alpha[size_t(l) * size_t(width) + size_t(i)] : alpha[size_t(i) * size_t(width) + size_t(l)];
        };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? at(i) : 0.0f;
        for (int i = 0; i < length; ++i) {
            line[size_t(i)] = sum / float(2 * radius + 1);
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0)
                sum -= at(out);
            if (in < length)
                sum += at(in);
        }
        for (int i = 0; i < length; ++i)
            at(i) = line[size_t(i)];
    }
}

}  // namespace

namespace softshadow {

QImage canvas(const QPainter& painter, QSizeF size)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // At least one pixel each way, since an empty size would give a null image that cannot be
    // painted on.
    QImage image((size * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

void draw(QPainter& painter, const QImage& shape, QPointF at, const QColor& colour, double radius, QPointF offset)
{
    const qreal ratio = shape.devicePixelRatio();
    // Room around the shape for the blur to spread into.
    const int pad = int(std::ceil(radius * 2 * ratio)) + 1;
    // Sizes here are in device pixels. Radius 1 at ratio 2 gives a pad of 5 and a box of 1, whose
    // three passes spread 3 pixels.
    const int width = shape.width() + 2 * pad;
    const int height = shape.height() + 2 * pad;
    std::vector<float> alpha(size_t(width) * size_t(height), 0.0f);
    for (int y = 0; y < shape.height(); ++y) {
        // Reading pixels as QRgb needs a 32-bit format, which canvas() provides.
        const auto* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < shape.width(); ++x)
            alpha[size_t(y + pad) * size_t(width) + size_t(x + pad)] = float(qAlpha(row[x])) / 255.0f;
    }
    // Three box passes each way come close to a Gaussian of the radius.
    const int box = std::max(0, int(std::lround(radius * ratio / 1.5)));
    // The box is 0 when radius times ratio is below 0.75, and the shadow then keeps a sharp edge.
    if (box > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(alpha, width, height, box, true);
            boxPass(alpha, width, height, box, false);
        }
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const float a = float(colour.alphaF());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int cover = std::clamp(int(std::lround(alpha[size_t(y) * size_t(width) + size_t(x)] * a * 255)), 0, 255);
            // The image format is premultiplied, so the colour must be scaled by its alpha before
            // it is stored.
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), cover));
        }
    }
    shadow.setDevicePixelRatio(ratio);
    // Moves back by the padding, turned from pixels into points, so that shape and shadow line up
    // before the offset.
    painter.drawImage(at + offset - QPointF(pad / ratio, pad / ratio), shadow);
    painter.drawImage(at, shape);
}

}  // namespace softshadow
