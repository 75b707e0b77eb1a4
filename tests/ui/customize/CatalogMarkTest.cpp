/*
 * Paints the catalogue mark off screen and checks single pixels: the tile that appears from size
 * 28, and the colour of the learn grid. The symbol chosen for each id is checked separately,
 * without painting.
 */
#include "ui/customize/CatalogMark.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// The image starts transparent and the widget background is left out of the render, so a non-zero
// alpha means the mark itself painted there.
QImage drawn(const std::optional<QString>& id, int size)
{
    CatalogMark mark(id, size);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    mark.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(CatalogMark, TheTileStartsAt28AndUnknownIdsGetThePuzzlePiece)
{
    // The tile's border runs along the top edge; below 28 nothing is drawn there.
    const QImage small = drawn(QStringLiteral("gmail"), 27);
    const QImage large = drawn(QStringLiteral("gmail"), 28);
    EXPECT_EQ(qAlpha(small.pixel(14, 0)), 0);
    EXPECT_GT(qAlpha(large.pixel(14, 0)), 0);
    EXPECT_EQ(large.pixelColor(14, 4), QColor(Qt::white));

    const struct {
        std::optional<QString> id;
        QString symbol;
    } cases[] = {
        {std::nullopt, "puzzlepiece.extension"}, {QStringLiteral("slack"), "puzzlepiece.extension"},
        {QStringLiteral("chrome"), "globe"},     {QStringLiteral("browser"), "safari"},
        {QStringLiteral("tasks"), "checkmark.circle.fill"}, {QStringLiteral("learn"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CatalogMark::symbolName(c.id), c.symbol) << c.id.value_or("none").toStdString();

    // The learn grid's first square is its orange-red.
    const QImage learn = drawn(QStringLiteral("learn"), 40);
    // With size 40, 0.23 × 40 = 9.2 is cut to 9, and two more pixels give (11, 11), clear of the
    // square's edge.
    const QColor corner = learn.pixelColor(int(0.23 * 40) + 2, int(0.23 * 40) + 2);
    EXPECT_GT(corner.red(), 200);
    EXPECT_LT(corner.blue(), 80);
}

}  // namespace
