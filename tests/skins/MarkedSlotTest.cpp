#include "skins/MarkedSlot.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QColor red(230, 30, 40);

QImage canvas(int width = 600, int height = 400)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(245, 244, 240));
    return image;
}

// A 3-pixel outline whose outer edge runs along the box from (x0, y0) to (x1, y1).
void outline(QImage& image, int x0, int y0, int x1, int y1, const QColor& colour = red, int thickness = 3)
{
    QPainter painter(&image);
    for (int d = 0; d < thickness; ++d) {
        painter.fillRect(QRect(QPoint(x0, y0 + d), QPoint(x1, y0 + d)), colour);
        painter.fillRect(QRect(QPoint(x0, y1 - d), QPoint(x1, y1 - d)), colour);
        painter.fillRect(QRect(QPoint(x0 + d, y0), QPoint(x0 + d, y1)), colour);
        painter.fillRect(QRect(QPoint(x1 - d, y0), QPoint(x1 - d, y1)), colour);
    }
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.write(image);
    return bytes;
}

struct SlotRow {
    const char* name;
    std::function<QImage()> image;
    std::optional<SkinSlot> slot;
};

TEST(MarkedSlot, FramesPointAtTheirPlace)
{
    const SlotRow rows[] = {
        {"sidebarOutline", [] { QImage i = canvas(); outline(i, 20, 60, 180, 180); return i; }, SkinSlot::sidebar},
        {"composerOutline", [] { QImage i = canvas(); outline(i, 420, 320, 580, 390); return i; }, SkinSlot::composer},
        {"middleOutline", [] { QImage i = canvas(); outline(i, 240, 150, 360, 250); return i; }, std::nullopt},
        {"twoFrames", [] { QImage i = canvas(); outline(i, 20, 60, 180, 180); outline(i, 420, 320, 580, 390); return i; }, std::nullopt},
        {"filledRectangle", [] { QImage i = canvas(); QPainter(&i).fillRect(QRect(20, 60, 160, 120), red); return i; }, std::nullopt},
        {"filledCircle", [] {
             QImage i = canvas();
             QPainter p(&i);
             p.setPen(Qt::NoPen);
             p.setBrush(red);
             p.drawEllipse(QRect(20, 20, 14, 14));
             return i;
         }, std::nullopt},
        {"gapInTheTopSide", [] {
             QImage i = canvas();
             outline(i, 20, 60, 180, 180);
             QPainter(&i).fillRect(QRect(60, 60, 40, 3), QColor(245, 244, 240));  // 40 > 161 / 5
             return i;
         }, std::nullopt},
        {"smallGapKept", [] {
             QImage i = canvas();
             outline(i, 20, 60, 180, 180);
             QPainter(&i).fillRect(QRect(60, 60, 10, 3), QColor(245, 244, 240));
             return i;
         }, SkinSlot::sidebar},
        {"sixPixelsWide", [] { QImage i = canvas(); outline(i, 20, 60, 25, 180, red, 1); return i; }, std::nullopt},
        {"fourPixelsHigh", [] { QImage i = canvas(); outline(i, 20, 60, 180, 63, red, 1); return i; }, std::nullopt},
        {"pinkIsNotRed", [] { QImage i = canvas(); outline(i, 20, 60, 180, 180, QColor(255, 170, 170)); return i; }, std::nullopt},
        {"orangeIsRed", [] { QImage i = canvas(); outline(i, 20, 60, 180, 180, QColor(255, 140, 0)); return i; }, SkinSlot::sidebar},
        {"noFrame", [] { return canvas(); }, std::nullopt},
    };
    for (const SlotRow& row : rows)
        EXPECT_EQ(markedslot::find(encoded(row.image(), "png")), row.slot) << row.name;
}

TEST(MarkedSlot, DecodingScalingAndOrientation)
{
    // An 1,800-pixel shot is examined at 600 pixels: the frame keeps its place.
    QImage big = canvas(1800, 1200);
    outline(big, 60, 180, 540, 540, red, 9);
    EXPECT_EQ(markedslot::find(encoded(big, "png")), SkinSlot::sidebar);
    EXPECT_EQ(markedslot::find(encoded(big, "jpeg")), SkinSlot::sidebar);

    // A portrait photo stored on its side with an EXIF orientation of 6 (turn 90° clockwise).
    QImage upright = canvas(400, 600);
    outline(upright, 150, 480, 380, 580);  // lower right when upright
    QImage stored = upright.transformed(QTransform().rotate(-90));
    QByteArray jpeg = encoded(stored, "jpeg");
    // APP1 "Exif" with a little-endian TIFF header and one Orientation entry.
    const QByteArray exif = QByteArray::fromHex("FFE10022457869660000" "49492A0008000000" "0100" "120103000100000006000000" "00000000");
    jpeg.insert(2, exif);
    EXPECT_EQ(markedslot::find(jpeg), SkinSlot::composer);
    EXPECT_EQ(markedslot::findInPixels(stored), std::nullopt) << "read sideways the frame points elsewhere";

    EXPECT_EQ(markedslot::find(QByteArray("just some text, no picture")), std::nullopt);
    EXPECT_EQ(markedslot::find(QByteArray()), std::nullopt);
    EXPECT_TRUE(markedslot::isRed(255, 140, 0));
    EXPECT_FALSE(markedslot::isRed(255, 170, 170));
}

}  // namespace
