/*
 * Paints skins into in-memory images and checks the pixels, so no window is needed. The tests for
 * the generated landscape build a record, wrap it as an AppSkin and compare whole images: equal
 * where the input should make no difference, unequal where it should. The background tests paint
 * several times onto one image and sample single pixels after each call. The artwork tests check
 * the motif and caption lookups first, then the tile in its compact and full forms. Little is
 * shared between tests beyond two helpers that fix the colours and the canvas size.
 */
#include "ui/skins/GeneratedLandscape.h"
#include "ui/skins/SkinArtwork.h"
#include "ui/skins/SkinScenery.h"
#include "ui/kit/SkinPalette.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The colours and the title stay fixed, so two designs differ just by motif and id. Emblem and
// stickers are left unset; a test that needs stickers adds them itself.
GeneratedSkin design(SkinMotif motif, const char* id = "3A0C5E21-3B4D-4E5F-8A6B-7C8D9E0F1A2B")
{
    GeneratedSkin skin;
    skin.id = QUuid::fromString(QString::fromLatin1(id));
    skin.title = QStringLiteral("测试");
    skin.keywords = QStringLiteral("测试");
    skin.primary = 0x24385C;
    skin.secondary = 0xE0603A;
    skin.motif = motif;
    return skin;
}

// Starts from a transparent canvas, so anything in the result comes from the painter alone. The
// record goes in twice, once wrapped as an AppSkin and once as it is, and both must describe the
// same skin.
QImage landscape(const GeneratedSkin& record, QSize size = QSize(640, 400))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    generatedlandscape::paint(painter, QSizeF(size), AppSkin::generated(record), record);
    return image;
}

TEST(GeneratedLandscape, RedrawsIdenticallyAndDrawsTheHillsSun)
{
    const GeneratedSkin hills = design(SkinMotif::mountain);
    const QImage first = landscape(hills);
    // Two separate renders are compared, so any state carried over between calls or any random
    // choice while painting would show up here.
    EXPECT_EQ(first, landscape(hills)) << "the same skin at the same size draws the same picture";
    // The sun: the secondary colour at 0.55 over the wash, centred at (0.78w, 0.57h).
    const QColor sun = first.pixelColor(qRound(0.78 * 640), qRound(0.57 * 400));
    // The sun's centre falls on pixel (499, 228): 0.78 * 640 = 499.2 and 0.57 * 400 = 228. The
    // comparison point lies 60 pixels to its left in the same row, so a wash that changes from top
    // to bottom affects both samples alike.
    const QColor beside = first.pixelColor(qRound(0.78 * 640) - 60, qRound(0.57 * 400));
    // Red minus blue measures how orange a pixel is. The secondary colour 0xE0603A gives 224 - 58
    // = 166, while the primary 0x24385C gives 36 - 92 = -56, so the sun clears the margin of 40
    // even though it is blended with the wash.
    EXPECT_GT(sun.red() - sun.blue(), beside.red() - beside.blue() + 40) << "the orange sun stands out from the wash";

    // The themed motif is drawn with the ocean hills; every motif differs from the others.
    EXPECT_EQ(landscape(design(SkinMotif::themed)), landscape(design(SkinMotif::ocean)));
    QList<QImage> scenes;
    // The themed motif is left out of this list because it was just shown to equal the ocean one
    // and would fail the test for difference.
    for (SkinMotif motif : {SkinMotif::ocean, SkinMotif::garden, SkinMotif::cosmos, SkinMotif::mountain,
                            SkinMotif::blossom, SkinMotif::city, SkinMotif::abstract}) {
        const QImage scene = landscape(design(motif));
        for (const QImage& other : scenes)
            EXPECT_NE(scene, other) << skinmotif::rawValue(motif).toStdString();
        // Appended after the comparison, or the scene would be compared with itself. Each pair is
        // checked once, which makes 21 comparisons for seven motifs.
        scenes.append(scene);
    }
    // Ids that share their first byte share the geometry; another first byte moves it.
    EXPECT_EQ(landscape(design(SkinMotif::cosmos, "3A000000-0000-4000-8000-000000000000")),
              landscape(design(SkinMotif::cosmos)));
    // This id differs from the default one in its first byte alone, 3B against 3A, which is enough
    // to change the seed from 17 * 58 = 986 to 17 * 59 = 1003.
    EXPECT_NE(landscape(design(SkinMotif::cosmos, "3B0C5E21-3B4D-4E5F-8A6B-7C8D9E0F1A2B")),
              landscape(design(SkinMotif::cosmos)));
}

TEST(GeneratedLandscape, StickersAndEdgeSizes)
{
    GeneratedSkin three = design(SkinMotif::abstract);
    three.stickers = QStringList{QStringLiteral("🐚"), QStringLiteral("⛵"), QStringLiteral("🌙")};
    GeneratedSkin four = three;
    // The fourth sticker goes at the end, so the first three stay the same in both records and any
    // extra drawing would make the images differ.
    four.stickers->append(QStringLiteral("⭐"));
    EXPECT_EQ(landscape(three), landscape(four)) << "only the first three stickers are drawn";
    GeneratedSkin none = design(SkinMotif::abstract);
    GeneratedSkin empty = none;
    // An engaged but empty list is a different value from the unset optional in the other record,
    // yet both must lead to the same picture.
    empty.stickers = QStringList{};
    EXPECT_EQ(landscape(none), landscape(empty));
    // Guards the equalities above: if stickers were never drawn at all, those would still pass.
    EXPECT_NE(landscape(none), landscape(three));

    // The three results fit 0.028 times the argument, held between 13 and 24: 464 gives 12.99 and
    // is raised to 13, 900 gives 25.2 and is lowered to 24, and 600 gives 16.8 untouched. The last
    // one needs a tolerance because the product is not exact in floating point.
    EXPECT_EQ(generatedlandscape::stickerSize(464), 13);
    EXPECT_EQ(generatedlandscape::stickerSize(900), 24);
    EXPECT_NEAR(generatedlandscape::stickerSize(600), 16.8, 1e-9);
    EXPECT_EQ(generatedlandscape::seed(QUuid::fromString(QStringLiteral("3A0C5E21-3B4D-4E5F-8A6B-7C8D9E0F1A2B"))), 17 * 0x3A);

    // A zero-sized area draws nothing and does not fail.
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this fill the alpha check at the end would
    // mean nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // One call has no width and the next has no height, so each dimension is tried at zero while
    // the other stays at 300. The record carries stickers, so their path is covered as well.
    generatedlandscape::paint(painter, QSizeF(0, 300), AppSkin::generated(three), three);
    skinscenery::paint(painter, QRectF(0, 0, 300, 0), AppSkin::generated(three));
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
}

TEST(SkinWindowBackground, OpacityRuleAndPlainSkins)
{
    const struct {
        const char* name;
        // An unset value means nothing was stored, which is not the same as a stored 0.0: the
        // first gives the default, the second hides the wallpaper.
        std::optional<double> stored;
        bool reduce;
        double expected;
    } rows[] = {
        {"noStoredValue", std::nullopt, false, 0.4},
        {"reducedTransparency", std::nullopt, true, 0.2},
        {"storedBelowTheReducedCap", 0.1, true, 0.1},
        {"storedAboveOne", 1.7, false, 1.0},
        {"storedZero", 0.0, false, 0.0},
    };
    // Without a stored value the opacity is 0.4, or 0.2 under reduced transparency. That 0.2 acts
    // as a cap and not as a factor, so a stored 0.1 stays 0.1. A stored 1.7 comes down to 1.0.
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(skinscenery::wallpaperOpacity(row.stored, row.reduce), row.expected) << row.name;

    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The image was not filled beforehand, and the later calls paint over the earlier ones. The
    // checks therefore rely on paintBackground laying down the full surface before any scenery.
    skinscenery::paintBackground(painter, QRectF(image.rect()), AppSkin::sage(), 1.0, false);
    EXPECT_EQ(image.pixel(100, 100), SkinPalette::sage().sidebar.rgb()) << "plain skins draw no scenery";
    const AppSkin generated = AppSkin::generated(design(SkinMotif::city));
    // Zero opacity must leave the generated skin's own surface colour, which also shows that the
    // sage fill from the previous call has been covered.
    skinscenery::paintBackground(painter, QRectF(image.rect()), generated, 0.0, false);
    EXPECT_EQ(image.pixel(100, 100), SkinPalette::color(generated.surface()).rgb()) << "opacity 0 leaves the surface";
    skinscenery::paintBackground(painter, QRectF(image.rect()), generated, 1.0, false);
    // Sampled near the bottom of the 120-pixel image, at row 110. With the same skin and area as
    // before, the opacity of 1.0 is the one thing that can have changed this pixel.
    EXPECT_NE(image.pixel(100, 110), SkinPalette::color(generated.surface()).rgb());
}

TEST(SkinArtwork, MotifsMarksAndCaptions)
{
    EXPECT_EQ(SkinArtwork::artworkMotif(AppSkin::classic()), std::nullopt);
    EXPECT_EQ(SkinArtwork::artworkMotif(AppSkin::themed()), SkinMotif::themed);
    // A generated skin with the themed motif counts as having the themed artwork too, not just the
    // built-in themed skin.
    EXPECT_TRUE(SkinArtwork::hasThemedArtwork(AppSkin::generated(design(SkinMotif::themed))));
    EXPECT_EQ(SkinArtwork::caption(AppSkin::sage()), QStringLiteral("TAMSEL  /  STUDIO"));
    EXPECT_NE(SkinArtwork::caption(AppSkin::themed()), QStringLiteral("TAMSEL  /  STUDIO"));
    EXPECT_EQ(SkinArtwork::motifSymbol(SkinMotif::themed), QStringLiteral("sailboat.fill"));

    // The compact tile of a generated skin carries its scenery; a plain skin's card only the default gradient.
    const auto draw = [](const AppSkin& skin, bool compact) {
        QImage image(180, 74, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SkinArtwork::paint(painter, QRectF(image.rect()), skin, compact);
        return image;
    };
    const AppSkin city = AppSkin::generated(design(SkinMotif::city));
    // Skin and size are the same in both images, so the difference can come from the compact flag
    // alone.
    EXPECT_NE(draw(city, true), draw(city, false));
    const QImage plain = draw(AppSkin::classic(), true);
    EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 0) << "rounded corners";
    // Five pixels from the right edge and halfway down the 74-pixel height, so the sample lies
    // near the gradient's end and clear of the rounded corners.
    const QColor trailing = plain.pixelColor(175, 37);
    EXPECT_NEAR(trailing.green(), 128, 40) << "the default gradient ends in teal";
    // These two pictures are for looking at. The result of save is not checked, so a folder that
    // does not exist would not fail the test.
    draw(AppSkin::themed(), false).save(QStringLiteral("/tmp/tamsel-ui-grabs/artwork-themed-full.png"));
    draw(city, true).save(QStringLiteral("/tmp/tamsel-ui-grabs/artwork-city-compact.png"));
}

}  // namespace
