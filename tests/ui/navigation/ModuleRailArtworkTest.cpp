/*
 * Paints the rail symbols into small transparent images and checks the pixels, with no reference
 * pictures to compare against. draw() renders a symbol, or the branch glyph when none is given,
 * with fixed ink and fill colours. The tests then tell outline, filling and empty ground apart by
 * colour and alpha, and compare selected with unselected drawings.
 */
#include "ui/navigation/ModuleRailArtwork.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

constexpr int scale = 4;
// The two colours lie far apart in red and blue, so near() cannot take one for the other within
// its tolerance.
const QColor ink(200, 30, 40);
const QColor fill(20, 60, 210);

// The 18 x 18 artwork drawn four times enlarged on a transparent square.
QImage draw(std::optional<ModuleRailSymbol> symbol, bool selected)
{
    QImage image(18 * scale, 18 * scale, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Clearing it to transparent also lets alpha show how
    // much of a pixel the artwork covers.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    if (symbol)
        railartwork::paint(painter, QRectF(0, 0, 18, 18), *symbol, selected, ink, fill);
    else
        railartwork::paintReviewBranch(painter, QRectF(0, 0, 18, 18), ink, 1.12);
    return image;
}

// The same colour but for rounding where antialiased edges overlap.
bool near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= 2 && std::abs(qGreen(pixel) - colour.green()) <= 2 &&
           std::abs(qBlue(pixel) - colour.blue()) <= 2;
}

bool blank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

struct InkRow {
    const char* name;
    std::optional<ModuleRailSymbol> symbol;  // none: the branch glyph
    bool selected;
    friend void PrintTo(const InkRow& row, std::ostream* out) { *out << row.name; }
};

class ArtworkInk : public ::testing::TestWithParam<InkRow> {};

TEST_P(ArtworkInk, EveryLineTakesTheCallersColour)
{
    const QImage image = draw(GetParam().symbol, GetParam().selected);
    // Without this an empty drawing would pass, as the loop below would skip all its pixels.
    ASSERT_FALSE(blank(image));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 250)
                continue;  // edges blend with the transparent ground
            ASSERT_TRUE(near(pixel, ink)) << "at " << x << "," << y << ": " << QColor(pixel).name().toStdString();
        }
}

INSTANTIATE_TEST_SUITE_P(ModuleRailArtwork, ArtworkInk,
                         ::testing::Values(InkRow{"tasks", ModuleRailSymbol::tasks, false},
                                           InkRow{"tasksSelected", ModuleRailSymbol::tasks, true},
                                           InkRow{"robot", ModuleRailSymbol::robot, false},
                                           InkRow{"robotSelected", ModuleRailSymbol::robot, true},
                                           InkRow{"branch", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleRailArtwork, OnlyTheTasksStrokeFollowsTheSelection)
{
    EXPECT_EQ(draw(ModuleRailSymbol::robot, false), draw(ModuleRailSymbol::robot, true));
    const QImage plain = draw(ModuleRailSymbol::tasks, false);
    const QImage selected = draw(ModuleRailSymbol::tasks, true);
    EXPECT_NE(plain, selected);
    auto inked = [](const QImage& image) {
        int n = 0;
        // Counts pixels that are more than half covered; each comparison adds 0 or 1.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 127;
        return n;
    };
    EXPECT_GT(inked(selected), inked(plain)) << "the selected board is drawn with the wider stroke";
}

TEST(ModuleRailArtwork, TheMaterialsFrontSheetIsFilledAndHidesTheBackSheet)
{
    const QImage image = draw(ModuleRailSymbol::materials, true);
    // The front sheet: 11 x 14 centred, turned 7 degrees anticlockwise, moved 2 left and 1.8 down.
    QTransform front;
    // The call made last applies first: a point moves so that the centre (9, 9) is the origin,
    // turns, moves back and is then shifted. Reordering these calls would turn the sheet about
    // another point.
    front.translate(-2, 1.8);
    front.translate(9, 9);
    front.rotate(-7);
    front.translate(-9, -9);
    // The inset of 2.2 keeps the samples off the ink outline and its soft edges, leaving 5.7 to
    // 12.3 across and 4.2 to 13.8 down.
    const QRectF inner = QRectF(3.5, 2, 11, 14).adjusted(2.2, 2.2, -2.2, -2.2);
    // At four pixels per unit a step of 0.25 is one pixel, so the samples lie densely enough to
    // notice lines of the back sheet showing through.
    for (double y = inner.top(); y <= inner.bottom(); y += 0.25)
        for (double x = inner.left(); x <= inner.right(); x += 0.25) {
            const QPointF p = front.map(QPointF(x, y)) * scale;
            const QRgb pixel = image.pixel(int(p.x()), int(p.y()));
            ASSERT_TRUE(near(pixel, fill)) << "inside the front sheet at " << x << "," << y;
            ASSERT_EQ(qAlpha(pixel), 255);
        }
    // The back sheet's top right corner stands clear of the front sheet, in ink.
    bool backInk = false;
    // The front sheet's corner (14.5, 2) lands at about (11.6, 3.2) after the transform, left of
    // the region from x = 13 searched here. Opaque ink found in it therefore belongs to the back
    // sheet.
    for (int y = 0; y < 4 * scale; ++y)
        for (int x = 13 * scale; x < 18 * scale; ++x)
            backInk = backInk || (qAlpha(image.pixel(x, y)) == 255 && near(image.pixel(x, y), ink));
    EXPECT_TRUE(backInk);
}

}  // namespace
