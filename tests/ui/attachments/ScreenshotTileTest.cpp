/*
 * Checks an image tile, the viewer it opens and the source both read from. A draft source carries
 * a thumbnail and its bytes in memory, while a saved source is a path on disk. The tests open the
 * viewer through its tile, then wait with pumpUntil, because loading and deferred deletion finish
 * while events are processed. The last test covers lifetime: the tile may be deleted while its
 * menu is open, or by the action chosen from it.
 */
#include "../UiTestSupport.h"

#include "support/EventPump.h"
#include "ui/attachments/ScreenshotTile.h"
#include "ui/attachments/ScreenshotViewer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The thumbnail is a real 40 by 30 picture but the data decodes to nothing, so a test can tell
// which of the two was used.
PreparedChatImage draftImage()
{
    PreparedChatImage image;
    image.thumbnail = QImage(40, 30, QImage::Format_RGB32);
    image.thumbnail.fill(Qt::red);
    image.reference.id = QUuid::createUuid();
    image.reference.name = QStringLiteral("截图-ABCDEF.png");
    image.data = "not an image";
    return image;
}

TEST(ScreenshotTile, ADraftShowsItsThumbnailAtOnceAndOffersItsActions)
{
    int removed = 0;
    int extracted = 0;
    ScreenshotTile tile(ScreenshotSource::draft(draftImage()), QStringLiteral("截图-ABCDEF.png"), 54, [&] { ++removed; },
                        [&] { ++extracted; });
    // No events are pumped before this check, so the pixels have to be there when the constructor
    // returns.
    EXPECT_TRUE(tile.hasPixels());
    EXPECT_FALSE(tile.unavailable());
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("预览图片 截图-ABCDEF.png"));
    EXPECT_EQ(tile.toolTip(), QStringLiteral("点击放大查看 截图-ABCDEF.png"));
    EXPECT_EQ(tile.menuTitles(), (QStringList{QStringLiteral("预览图片"), QStringLiteral("仅发送图中文字"), QStringLiteral("移除附件")}));

    // The draft's bytes do not decode: the viewer says so and keeps zoom off.
    tile.openViewer();
    ScreenshotViewer* viewer = tile.viewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return viewer->loaded(); }, 5000));
    EXPECT_EQ(viewer->statusText(), QStringLiteral("无法读取已保存的图片"));
    EXPECT_FALSE(viewer->zoomButton()->isEnabled());
    ASSERT_NE(viewer->textButton(), nullptr);
    // One click runs the extract callback once and hides the viewer; the removal count stays at 0.
    viewer->textButton()->click();
    EXPECT_EQ(extracted, 1);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(removed, 0);
}

TEST(ScreenshotTile, ASavedImageLoadsOrIsUnavailable)
{
    QTemporaryDir folder;
    // Larger than every viewer size in the sizeFor cases, so fitting the picture and showing it at
    // full size differ.
    QImage picture(3000, 2000, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString path = folder.filePath(QStringLiteral("A.png"));
    ASSERT_TRUE(picture.save(path));

    // With both callbacks empty, preview is the one menu entry and the viewer has no text button.
    ScreenshotTile saved(ScreenshotSource::saved(path), QStringLiteral("图.png"), 122, {}, {});
    EXPECT_EQ(saved.menuTitles(), QStringList{QStringLiteral("预览图片")});
    saved.show();
    ASSERT_TRUE(pumpUntil([&] { return saved.hasPixels(); }, 5000));
    saved.openViewer();
    ScreenshotViewer* viewer = saved.viewer();
    ASSERT_TRUE(pumpUntil([&] { return viewer->loaded(); }, 5000));
    EXPECT_TRUE(viewer->zoomButton()->isEnabled());
    EXPECT_EQ(viewer->textButton(), nullptr);
    // The button names what the next click does, so its text flips with each click.
    viewer->zoomButton()->click();
    EXPECT_EQ(viewer->zoomButton()->text(), QStringLiteral("适应窗口"));
    viewer->zoomButton()->click();
    EXPECT_EQ(viewer->zoomButton()->text(), QStringLiteral("放大"));
    viewer->reject();

    ScreenshotTile missing(ScreenshotSource::saved(folder.filePath(QStringLiteral("gone.png"))), QStringLiteral("x"), 122, {}, {});
    missing.show();
    ASSERT_TRUE(pumpUntil([&] { return missing.unavailable(); }, 5000));
    EXPECT_FALSE(missing.hasPixels());
}

TEST(ScreenshotViewer, FitsItsReferenceWindow)
{
    // The rows agree with the window less 48 by 80, held between 320 by 240 and 880 by 630: 600 by
    // 400 gives 552 by 320, and 300 by 250 would give 252 by 170, so the minimum applies. No
    // window counts like one of 920 by 690.
    const std::pair<std::optional<QSize>, QSize> cases[] = {
        {QSize(1280, 800), QSize(880, 630)},
        {QSize(600, 400), QSize(552, 320)},
        {QSize(300, 250), QSize(320, 240)},
        {std::nullopt, QSize(872, 610)},
    };
    for (const auto& [window, size] : cases)
        EXPECT_EQ(ScreenshotViewer::sizeFor(window), size);
}

TEST(ScreenshotSource, ADraftWithALimitIsItsThumbnail)
{
    const PreparedChatImage image = draftImage();
    // The thumbnail comes back unscaled even though 10 is below its width; without a limit the
    // data is decoded, which gives a null image.
    EXPECT_EQ(ScreenshotSource::draft(image).decode(10), image.thumbnail);
    EXPECT_TRUE(ScreenshotSource::draft(image).decode(std::nullopt).isNull());
}

// The tile's menu is a popup it owns: the strip may rebuild while the menu is
// open and the tile then goes with its menu; a chosen action runs after the
// menu has closed, so a removal that deletes the tile at once is safe.
TEST(ScreenshotTile, ItsMenuGoesWithTheTileAndAChosenRemovalMayDeleteIt)
{
    QWidget strip;
    strip.resize(120, 80);
    strip.show();
    QPointer<ScreenshotTile> tile =
        new ScreenshotTile(ScreenshotSource::draft(draftImage()), QStringLiteral("截图.png"), 54, {}, {}, &strip);
    tile->show();
    // The timer needs an event loop to fire, so the deletion comes after the menu was requested.
    QTimer::singleShot(0, tile, [tile] { delete tile.data(); });
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), tile->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(tile, &press);
    ASSERT_TRUE(pumpUntil([&] { return tile.isNull(); }, 5000));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    int removed = 0;
    tile = new ScreenshotTile(
        ScreenshotSource::draft(draftImage()), QStringLiteral("截图.png"), 54,
        [&] {
            // Counted before the delete, since the tile may own this callback and destroy it along
            // with its captures.
            ++removed;
            delete tile.data();
        },
        {}, &strip);
    tile->show();
    QApplication::sendEvent(tile, &press);
    auto* menu = tile->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* remove = menu->actions().last();
    ASSERT_EQ(remove->text(), QStringLiteral("移除附件"));
    // Triggering an action from code does not close its menu, so the test closes it itself.
    remove->trigger();
    menu->close();
    ASSERT_TRUE(pumpUntil([&] { return tile.isNull(); }, 5000));
    EXPECT_EQ(removed, 1);
}

}  // namespace
