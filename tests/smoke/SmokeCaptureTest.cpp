/*
 * Checks window capture, the wait for web pages and the split detection against real widgets and
 * live web engine views. Hosts and pages are given flat, clearly different colours, so reading
 * single pixels back from the saved PNG tells which layer was painted there. Pictures are twice
 * the widget size, so a widget point is doubled before it is looked up. Asynchronous calls go
 * through async::runBlocking, and a page has to be loaded and painted before the capture for its
 * colour to appear.
 */
#include "smoke/SmokeCapture.h"
#include "smoke/SmokeFailure.h"

#include "base/Async.h"
#include "support/EventPump.h"
#include "ui/window/BrowserSplitHandle.h"

#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QWidget>
#include <gtest/gtest.h>

using namespace LiveStudioSmoke;

namespace {

// A plain child widget paints its palette's window colour only when auto-fill is on, so both
// settings are needed.
QWidget* filled(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return widget;
}

// The parent owns the view. Loading is asynchronous, so the page is not there yet when this
// returns.
QWebEngineView* page(QWidget* parent, const QRect& geometry, const char* colour)
{
    auto* view = new QWebEngineView(parent);
    view->setGeometry(geometry);
    view->setHtml(QStringLiteral("<html><body style=\"margin:0;background:%1\"></body></html>").arg(colour));
    return view;
}

// Allows each channel to be off by up to 39, far less than the distance between the colours
// compared here: the host's red 200 and the page's green 192 each stand against 0.
bool near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40
        && std::abs(qBlue(pixel) - colour.blue()) < 40;
}

std::string describe(QRgb pixel)
{
    return QColor(pixel).name().toStdString();
}

}  // namespace

// The host's own drawing and the pages of its visible web views end up in a
// PNG of twice its size; web views that are hidden, too small or under a
// transparent pane are left out, and one partly outside its pane shows only
// where the pane lets it.
TEST(SmokeCapture, WebViewPagesArePaintedOverTheRenderedHost)
{
    QTemporaryDir folder;
    QWidget host;
    filled(&host, QColor(200, 0, 0));
    host.resize(1280, 800);
    // Holds just the two views that should be drawn, which are the ones whose loading is awaited.
    QList<QWebEngineView*> loading;
    loading.append(page(&host, QRect(700, 100, 400, 300), "#00c000"));
    auto* pane = new QWidget(&host);
    pane->setGeometry(100, 400, 300, 200);
    // The view covers host rows 300 to 600, but its pane starts at 400, so the top 100 rows are
    // cut off.
    loading.append(page(pane, QRect(0, -100, 300, 300), "#0000e0"));
    auto* hiddenPane = new QWidget(&host);
    hiddenPane->setGeometry(500, 500, 200, 200);
    page(hiddenPane, QRect(0, 0, 200, 200), "#00c000");
    hiddenPane->hide();
    // At 10 points wide, this is the view that is too small to be drawn.
    page(&host, QRect(20, 20, 10, 300), "#00c000");
    auto* faded = new QWidget(&host);
    faded->setGeometry(900, 500, 200, 200);
    // Zero opacity does not hide a widget: the view inside still reports itself visible, so only a
    // look at the effects of its ancestors can rule it out.
    auto* effect = new QGraphicsOpacityEffect(faded);
    effect->setOpacity(0);
    faded->setGraphicsEffect(effect);
    page(faded, QRect(0, 0, 200, 200), "#00c000");
    host.show();

    // Loads are counted whether or not they succeed; the colour checks below show whether the
    // pages really appeared.
    int loaded = 0;
    for (QWebEngineView* view : loading)
        QObject::connect(view, &QWebEngineView::loadFinished, [&loaded](bool) { ++loaded; });
    ASSERT_TRUE(pumpUntil([&] { return loaded == 2; }, 30000));
    // The condition never holds, so events are pumped for the full 600 ms, giving the loaded pages
    // time to paint.
    pumpUntil([] { return false; }, 600);

    const QString path = folder.filePath(QStringLiteral("shot.png"));
    const int drawn = async::runBlocking(captureWindow(&host, path));
    EXPECT_EQ(drawn, 2);
    QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(2560, 1600));
    // Host point (900, 250) lies inside the first view, which spans 700 to 1100 across and 100 to
    // 400 down.
    EXPECT_TRUE(near(shot.pixel(2 * 900, 2 * 250), QColor(0, 192, 0))) << describe(shot.pixel(1800, 500));
    EXPECT_TRUE(near(shot.pixel(2 * 250, 2 * 500), QColor(0, 0, 224))) << describe(shot.pixel(500, 1000));
    // Point (250, 350) is within the second view's rectangle but above its pane, so drawing the
    // view without clipping would turn it blue.
    EXPECT_TRUE(near(shot.pixel(2 * 250, 2 * 350), QColor(200, 0, 0)))
        << "the part outside its pane stays the host's: " << describe(shot.pixel(500, 700));
    EXPECT_TRUE(near(shot.pixel(2 * 600, 2 * 600), QColor(200, 0, 0))) << describe(shot.pixel(1200, 1200));
    // The temporary folder is deleted with the test, so a copy is left outside it to look at.
    shot.save(QDir::tempPath() + QStringLiteral("/tamsel-smoke-capture.png"));
}

// Right after the wait, a page still loading when it began is in the shot,
// with no pause of the caller's own; a host without a page waits no longer
// than its limit.
TEST(SmokeCapture, TheWaitEndsWithThePagePainted)
{
    QTemporaryDir folder;
    QWidget host;
    filled(&host, QColor(200, 0, 0));
    host.resize(800, 600);
    auto* view = new QWebEngineView(&host);
    view->setGeometry(100, 100, 400, 300);
    // The inner block covers host points 200 to 300 both ways, as the view starts at 100 and the
    // margin adds 100. The points checked below, 120 and 250, therefore fall on the background and
    // the block.
    view->setHtml(QStringLiteral("<html><body style=\"margin:0;background:#00c000\">"
                                 "<div style=\"margin:100px;width:100px;height:100px;background:#0000e0\"></div>"
                                 "</body></html>"));
    host.show();
    async::runBlocking(webViewsShown(&host, std::chrono::milliseconds(30000)));

    const QString path = folder.filePath(QStringLiteral("shot.png"));
    EXPECT_EQ(async::runBlocking(captureWindow(&host, path)), 1);
    QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(near(shot.pixel(2 * 120, 2 * 120), QColor(0, 192, 0))) << describe(shot.pixel(240, 240));
    EXPECT_TRUE(near(shot.pixel(2 * 250, 2 * 250), QColor(0, 0, 224))) << describe(shot.pixel(500, 500));

    // There is no page to wait for, so returning at all is what is tested here.
    QWidget empty;
    empty.resize(300, 200);
    empty.show();
    async::runBlocking(webViewsShown(&empty, std::chrono::milliseconds(300)));
}

TEST(SmokeCapture, AnEmptyHostWritesNothing)
{
    QTemporaryDir folder;
    QWidget host;
    // With a height of zero there is no picture to allocate, so a Failure is expected and no file
    // may be left behind.
    host.resize(300, 0);
    const QString path = folder.filePath(QStringLiteral("shot.png"));
    try {
        async::runBlocking(captureWindow(&host, path));
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, QStringLiteral("无法分配窗口截图。"));
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SmokeCapture, SplitNeedsAVisibleHandleRightOf450Points)
{
    const struct {
        const char* name;
        // The handle's left edge in root coordinates. The column starts at 100, so 451 is placed
        // at 351 inside it; comparing the position within the parent would miss that split.
        int x;
        bool hidden;
        bool fadedAncestor;
        bool split;
    } rows[] = {
        {"at_450", 450, false, false, false},
        {"at_451", 451, false, false, true},
        {"hidden", 700, true, false, false},
        {"ancestor_transparent", 700, false, true, false},
    };
    for (const auto& row : rows) {
        QWidget root;
        root.resize(1280, 800);
        auto* column = new QWidget(&root);
        column->setGeometry(100, 0, 1180, 800);
        auto* handle = new BrowserSplitHandle(column);
        handle->setGeometry(row.x - 100, 0, 9, 800);
        root.show();
        if (row.hidden)
            handle->hide();
        // The effect sits on the column, not the handle, so the handle itself still counts as
        // visible.
        if (row.fadedAncestor) {
            auto* effect = new QGraphicsOpacityEffect(column);
            effect->setOpacity(0);
            column->setGraphicsEffect(effect);
        }
        EXPECT_EQ(hasSplit(&root), row.split) << row.name;
    }
}
