/*
 * Draws each symbol in regular and semibold at the same size and ratio and compares the summed
 * alpha of the two images. Stroked symbols must gain ink, while the filled one must keep exactly
 * the same sum. A third drawing in another colour checks that the semibold path still tints, and
 * an unknown name must give a null pixmap.
 */
#include "ui/kit/Icons.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// The sum of the alpha channel: how much ink the drawing puts down.
qint64 ink(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum;
}

TEST(Icons, SemiboldWidensTheLinesOfStrokedSymbolsOnly)
{
    const struct {
        const char* name;
        bool stroked;
    } rows[] = {
        {"house", true},
        {"calendar", true},
        {"puzzlepiece.extension", true},
        {"house.fill", false},
    };
    for (const auto& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        const QPixmap regular = icons::pixmap(name, 17, Qt::black, 2.0);
        const QPixmap semibold = icons::pixmap(name, 17, Qt::black, 2.0, true);
        ASSERT_FALSE(regular.isNull()) << row.name;
        ASSERT_EQ(semibold.size(), regular.size()) << row.name;
        // Semibold must add more than a tenth: a regular sum of 1000 needs at least 1101.
        if (row.stroked)
            EXPECT_GT(ink(semibold), ink(regular) * 11 / 10) << row.name;
        else
            EXPECT_EQ(ink(semibold), ink(regular)) << row.name;
        // The colour is the caller's either way.
        const QImage image = icons::pixmap(name, 17, QColor(0x20, 0x60, 0xA0), 2.0, true).toImage();
        bool foreign = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Only fully opaque pixels are compared, since the colour of a partly transparent
                // one can be rounded when it is stored multiplied by its alpha.
                if (qAlpha(pixel) == 255 && (qRed(pixel) != 0x20 || qGreen(pixel) != 0x60 || qBlue(pixel) != 0xA0))
                    foreign = true;
            }
        EXPECT_FALSE(foreign) << row.name;
    }
    EXPECT_TRUE(icons::pixmap(QStringLiteral("no.such.symbol"), 17, Qt::black, 1.0, true).isNull());
}

}  // namespace
