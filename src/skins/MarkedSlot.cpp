/*
 * Finds a single red frame drawn on a picture and maps its centre to a sticker place. find decodes
 * the bytes at a reduced size and hands the image to findInPixels, which marks the red pixels,
 * floods them into connected regions and keeps those isFrame accepts. Exactly one frame must
 * remain, and its centre must lie in one of two zones, or there is no answer. The only shared
 * state is a pair of atomic counters, so find can run on several threads at once.
 */
#include "skins/MarkedSlot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QThread>
#include <atomic>
#include <vector>

namespace markedslot {

namespace {

// The longest side, in pixels, that find decodes to; it bounds the flood fill, and the pixel
// limits in isFrame apply at this scale.
constexpr int maxSide = 600;

std::atomic<int> g_decodes{0};
std::atomic<int> g_mainThreadDecodes{0};

// One connected patch of red pixels. The bounds are inclusive, so the width is maxX - minX + 1,
// and pixels holds row-major indexes (y * width + x).
struct Region {
    qsizetype count = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    std::vector<qsizetype> pixels;
};

// Tells a hollow rectangle from a blob, a stroke or an open outline by size, fill, closeness to
// the border and coverage of all four sides.
bool isFrame(const Region& r, const std::vector<quint8>& red, int width)
{
    const int w = r.maxX - r.minX + 1;
    const int h = r.maxY - r.minY + 1;
    if (w < 7 || h < 5)
        return false;
    // Refuses filled shapes: in a 30 by 20 box the limit is 400 pixels, so a solid block of 600
    // fails.
    if (r.count >= (2 * qint64(w) * h) / 3)
        return false;
    // The border depth t grows with the shorter side and stops at 4: a 30 by 20 box gives 4, a 7
    // by 5 box gives 1.
    const int t = std::min(std::min(w, h) / 5, 4);
    qsizetype band = 0;
    for (qsizetype index : r.pixels) {
        const int x = int(index % width);
        const int y = int(index / width);
        const int edge = std::min(std::min(x - r.minX, r.maxX - x), std::min(y - r.minY, r.maxY - y));
        band += edge <= t ? 1 : 0;
    }
    // At least nine tenths of the region must lie within t pixels of its bounding box, so a frame
    // with much red joined to its inside is refused.
    if (10 * band < 9 * r.count)
        return false;
    const auto at = [&](int x, int y) { return red[size_t(qsizetype(y) * width + x)] != 0; };
    // Top, bottom, left, right: a position is covered when the side line or one of the next t lines inward is red.
    const auto row = [&](int y, int inward) {
        int covered = 0;
        for (int x = r.minX; x <= r.maxX; ++x) {
            bool hit = false;
            for (int d = 0; d <= t && !hit; ++d)
                hit = at(x, y + inward * d);
            covered += hit ? 1 : 0;
        }
        // Four fifths of the side must be covered, so small gaps pass: a side 30 long needs 24
        // covered positions.
        return 5 * covered >= 4 * w;
    };
    const auto column = [&](int x, int inward) {
        int covered = 0;
        for (int y = r.minY; y <= r.maxY; ++y) {
            bool hit = false;
            for (int d = 0; d <= t && !hit; ++d)
                hit = at(x + inward * d, y);
            covered += hit ? 1 : 0;
        }
        return 5 * covered >= 4 * h;
    };
    return row(r.minY, 1) && row(r.maxY, -1) && column(r.minX, 1) && column(r.maxX, -1);
}

}  // namespace

bool isRed(int red, int green, int blue)
{
    // The differences matter as much as the brightness: white has a high red value but no lead
    // over green and blue. The darkest red that passes with the most green and blue is (196, 105,
    // 110).
    return red >= 196 && red - green >= 91 && red - blue >= 86;
}

std::optional<SkinSlot> findInPixels(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    // A fixed byte order lets the loop read red, green and blue at p[0] to p[2]. Premultiplied
    // values make translucent red darker, so half-transparent pure red is stored near 128 and does
    // not count.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int width = pixels.width();
    const int height = pixels.height();
    const qsizetype total = qsizetype(width) * height;
    std::vector<quint8> red(size_t(total), 0);
    for (int y = 0; y < height; ++y) {
        const uchar* line = pixels.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar* p = line + 4 * x;
            red[size_t(qsizetype(y) * width + x)] = isRed(p[0], p[1], p[2]) ? 1 : 0;
        }
    }
    std::vector<quint8> taken(size_t(total), 0);
    std::vector<Region> frames;
    for (qsizetype start = 0; start < total; ++start) {
        if (!red[size_t(start)] || taken[size_t(start)])
            continue;
        Region region;
        region.minX = region.maxX = int(start % width);
        region.minY = region.maxY = int(start / width);
        taken[size_t(start)] = 1;
        region.pixels.push_back(start);
        // The pixel list doubles as the queue. It is walked by index because push_back may move
        // its storage, and pixels are marked taken when queued, so none enters twice.
        for (size_t next = 0; next < region.pixels.size(); ++next) {
            const qsizetype index = region.pixels[next];
            const int x = int(index % width);
            const int y = int(index / width);
            region.minX = std::min(region.minX, x);
            region.maxX = std::max(region.maxX, x);
            region.minY = std::min(region.minY, y);
            region.maxY = std::max(region.maxY, y);
            // Only the four side neighbours join, so red pixels touching at a corner stay
            // separate. The x checks stop a step from wrapping into the next or previous row.
            const qsizetype neighbours[] = {x > 0 ? index - 1 : -1, x + 1 < width ? index + 1 : -1,
                                            y > 0 ? index - width : -1, y + 1 < height ? index + width : -1};
            for (qsizetype n : neighbours) {
                if (n < 0 || !red[size_t(n)] || taken[size_t(n)])
                    continue;
                taken[size_t(n)] = 1;
                region.pixels.push_back(n);
            }
        }
        region.count = qsizetype(region.pixels.size());
        if (isFrame(region, red, width)) {
            // isFrame needs the pixel list, but from here on only the bounds are used.
            region.pixels.clear();
            frames.push_back(std::move(region));
        }
    }
    if (frames.size() != 1)
        return std::nullopt;
    const Region& frame = frames.front();
    // The centre as a fraction of the picture, so the zones hold at any size: x from 20 to 120 in
    // a width of 600 gives 140 / 1200, about 0.12.
    const double fx = double(frame.minX + frame.maxX) / (2.0 * width);
    const double fy = double(frame.minY + frame.maxY) / (2.0 * height);
    if (fx < 0.32 && fy < 0.39)
        return SkinSlot::sidebar;
    if (fx > 0.34 && fy > 0.77)
        return SkinSlot::composer;
    return std::nullopt;
}

std::optional<SkinSlot> find(const QByteArray& imageFile)
{
    QBuffer buffer;
    buffer.setData(imageFile);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    // The orientation turns the picture, not its longer side.
    if (size.width() > maxSide || size.height() > maxSide) {
        const double scale = double(maxSide) / std::max(size.width(), size.height());
        // A 1200 by 800 picture is read as 600 by 400. The floor of 1 keeps a very thin picture
        // from rounding down to a side of zero.
        reader.setScaledSize(QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale))));
    }
    // Counted before the read, so a picture whose data then fails to decode is included.
    ++g_decodes;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++g_mainThreadDecodes;
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return findInPixels(image);
}

int decodes()
{
    return g_decodes.load();
}

int mainThreadDecodes()
{
    return g_mainThreadDecodes.load();
}

}  // namespace markedslot
