/*
 * Checks where skin stickers go, which mark the composer stamp shows and how the sidebar chart's
 * needle moves. Placement is tested through functions that return a rectangle or nothing, and then
 * through a live overlay that has to follow its parent's size. The stamp is tested as a choice
 * among several sources in order of preference, followed by its actual pixels. The needle test
 * replaces the process-wide accessibility readers, so it must put them back before it ends.
 */
#include "platform/DesktopAccessibility.h"
#include "skins/ThemedSkin.h"
#include "ui/skins/ComposerSkinStamp.h"
#include "ui/skins/SkinScenery.h"
#include "ui/skins/SkinStickers.h"
#include "ui/skins/ThemedSidebarChart.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Emblem and stickers are optional, so a caller can tell a missing list from an empty one. Each
// call makes a fresh id, so two records built from the same arguments are still different skins.
GeneratedSkin record(std::optional<QString> emblem, std::optional<QStringList> stickers,
                     SkinMotif motif = SkinMotif::cosmos)
{
    GeneratedSkin skin;
    skin.id = QUuid::createUuid();
    skin.title = QStringLiteral("星海");
    skin.primary = 0x24385C;
    skin.secondary = 0x9583CD;
    skin.motif = motif;
    skin.emblem = std::move(emblem);
    skin.stickers = std::move(stickers);
    return skin;
}

TEST(SidebarSkinSticker, TheSidebarWidthSizesOrHidesTheSticker)
{
    const std::optional<QString> moon = QStringLiteral("🌙");
    // The side fits the sidebar width minus 136, at most 48: 150 leaves 14 and gives no frame, 170
    // leaves 34, and 200 leaves 64, which is cut to 48.
    EXPECT_FALSE(SidebarSkinSticker::frame(150, moon, {}).has_value()) << "14 points is too small";
    const auto at170 = SidebarSkinSticker::frame(170, moon, {});
    ASSERT_TRUE(at170.has_value());
    EXPECT_EQ(at170->size(), QSizeF(34, 34));
    // The right edge stands 52 points in from the sidebar's edge and the bottom is at 132, so the
    // 34-point sticker covers x 84 to 118 and y 98 to 132.
    EXPECT_DOUBLE_EQ(at170->right(), 170 - 52);
    EXPECT_DOUBLE_EQ(at170->bottom(), 132);
    for (double width : {200.0, 320.0})
        EXPECT_EQ(SidebarSkinSticker::frame(width, moon, {})->size(), QSizeF(48, 48)) << width;
    // The offset is added to the finished position. It is not limited here, and a negative value
    // moves the sticker left or up.
    const QRectF shifted = *SidebarSkinSticker::frame(200, moon, StickerOffset{-10, 5});
    EXPECT_EQ(shifted.topLeft(), SidebarSkinSticker::frame(200, moon, {})->topLeft() + QPointF(-10, 5));
    // With no sticker there is no frame, even in a sidebar that is wide enough for one.
    EXPECT_FALSE(SidebarSkinSticker::frame(300, std::nullopt, {}).has_value());

    // The overlay follows its sidebar's width and passes the pointer through.
    QWidget sidebar;
    sidebar.resize(150, 600);
    sidebar.show();
    // The sidebar is the parent, so it owns the overlay and deletes it. It has its final narrow
    // width before the sticker is set, which is why the overlay must start out hidden.
    auto* sticker = new SidebarSkinSticker(&sidebar);
    sticker->setSticker(moon, {});
    EXPECT_TRUE(sticker->isHidden());
    // Nothing is called on the sticker itself here: it has to notice the parent's resize and
    // reappear on its own.
    sidebar.resize(200, 600);
    EXPECT_FALSE(sticker->isHidden());
    EXPECT_EQ(sticker->size(), QSize(200, 600));
    // The overlay spans the whole 200 by 600 sidebar and not just the 48-point sticker, so without
    // this attribute it would swallow clicks meant for the rows beneath.
    EXPECT_TRUE(sticker->testAttribute(Qt::WA_TransparentForMouseEvents));

    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    customskinsticker::paint(painter, QRectF(0, 0, 48, 48), QStringLiteral("★"));
    painter.end();
    // The font is 0.72 of the side: 48 * 0.72 = 34.56.
    EXPECT_DOUBLE_EQ(customskinsticker::fontSize(48), 34.56);
    EXPECT_GT(image.pixelColor(24, 24).alpha(), 0) << "the name is drawn in the middle";

    const QRectF composer(0, 0, 500, 120);
    // The 36-point sticker ends 16 points before the composer's right edge, so it starts at 448,
    // and it rises 14 points above the top. An offset of (4, 6) moves it to 452 and -8.
    EXPECT_EQ(composerskinsticker::frame(composer, std::nullopt), QRectF(500 - 16 - 36, -14, 36, 36));
    EXPECT_EQ(composerskinsticker::frame(composer, StickerOffset{4, 6}), QRectF(500 - 16 - 36 + 4, -8, 36, 36));
}

TEST(ComposerSkinStamp, ContentFollowsTheSkin)
{
    using Content = ComposerSkinStamp::Content;
    // Whether the picture can be loaded depends on where the test runs. The rows for the themed
    // artwork take their expected value from this probe, so the test holds either way.
    const bool picture = skinimages::stampPicture().has_value();
    const struct {
        const char* name;
        AppSkin skin;
        Content content;
    } rows[] = {
        {"emblem before stickers", AppSkin::generated(record(QStringLiteral("🐋"), QStringList{QStringLiteral("🌙")})),
         Content::emblem},
        {"first sticker", AppSkin::generated(record(std::nullopt, QStringList{QStringLiteral("🌙")})), Content::sticker},
        {"motif symbol", AppSkin::generated(record(std::nullopt, QStringList{})), Content::symbol},
        {"themed motif", AppSkin::generated(record(QStringLiteral("🐋"), std::nullopt, SkinMotif::themed)),
         picture ? Content::picture : Content::emblem},
        {"themed skin", AppSkin::themed(), picture ? Content::picture : Content::symbol},
        {"plain skin", AppSkin::classic(), Content::none},
    };
    // The rows spell out the order of preference: emblem, then first sticker, then the motif's
    // symbol. The themed motif puts the picture before all of these and falls back to the same
    // order without it. The built-in themed skin ends at the symbol when there is no picture, and
    // a plain skin has no content at all.
    for (const auto& row : rows)
        EXPECT_EQ(ComposerSkinStamp::content(row.skin), row.content) << row.name;
    // Two separate reasons hide the stamp: a plain skin hides it even with no composer sticker,
    // and a composer sticker hides it even for the themed skin.
    EXPECT_FALSE(ComposerSkinStamp::shown(AppSkin::sage(), false));
    EXPECT_FALSE(ComposerSkinStamp::shown(AppSkin::themed(), true)) << "a composer sticker replaces the stamp";
    EXPECT_TRUE(ComposerSkinStamp::shown(AppSkin::themed(), false));

    // A plain skin's stamp is an empty white tile; an emblem draws ink on it.
    auto draw = [](const AppSkin& skin) {
        QImage image(37, 37, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ComposerSkinStamp::paint(painter, QRectF(0, 0, 37, 37), skin);
        return image;
    };
    const QImage plain = draw(AppSkin::classic());
    // Pixel (18, 18) is the exact middle of the 37-pixel tile. The canvas began transparent, so
    // the white must have been painted by the stamp.
    EXPECT_EQ(plain.pixelColor(18, 18), QColor(Qt::white));
    EXPECT_NE(draw(AppSkin::generated(record(QStringLiteral("🐋"), std::nullopt))), plain);
}

TEST(ThemedSidebarChart, TheNeedleTurnsOnHoverAndJumpsWithReducedMotion)
{
    // The first reader answers whether motion is reduced and the second answers for transparency.
    // They are in place before the chart is built and apply to the whole process.
    desktopaccessibility::setReaders([] { return true; }, [] { return false; });
    {
        // The inner block destroys this chart before the readers are exchanged, so no widget lives
        // through both settings.
        ThemedSidebarChart chart;
        chart.resize(230, 70);
        EXPECT_EQ(chart.needleAngle(), 0);
        chart.setHovered(true);
        // No events are processed between the hover and this check, so the needle has to reach 35
        // within the call itself.
        EXPECT_EQ(chart.needleAngle(), 35);
        chart.setHovered(false);
        EXPECT_EQ(chart.needleAngle(), 0);
    }
    desktopaccessibility::setReaders([] { return false; }, [] { return false; });
    {
        ThemedSidebarChart chart;
        chart.setHovered(true);
        // Read before the event loop has run, so the animation has had no chance to finish.
        EXPECT_LT(chart.needleAngle(), 35) << "the turn takes its time";
        QElapsedTimer timer;
        // Runs the event loop by hand until the needle arrives. The limit of 3000 ms turns a
        // needle that never gets there into a failed check below instead of a test that hangs.
        timer.start();
        while (chart.needleAngle() < 35 && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(chart.needleAngle(), 35);
    }
    // Empty functions take the test's readers out again, so later tests in the same process do not
    // inherit them.
    desktopaccessibility::setReaders({}, {});
    EXPECT_FALSE(desktopaccessibility::reduceTransparency());
}

}  // namespace
