/*
 * Tests the frame view, floating monitor, activity card, preview sheet and icon on their own,
 * without a workspace. Pictures writes images to a temporary folder and hands out their paths
 * through the imageURL callback, while snapshot() builds the input that refers to them. The tests
 * feed both to a widget, show it, let pump() deliver layout and paint events, and then read the
 * widget's state or the calls its callbacks recorded. Decode and paint counts are compared as
 * differences from an earlier reading, so what came before does not matter.
 */
#include "base/Clock.h"
#include "platform/ReduceMotion.h"
#include "ui/desktop/VirtualAgentCursorView.h"
#include "ui/monitor/ActivityAppIconView.h"
#include "ui/monitor/FloatingVisualMonitorView.h"
#include "ui/monitor/VisualActivityCard.h"
#include "ui/monitor/VisualActivityPreview.h"
#include "ui/monitor/VisualFrameView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QKeySequence>
#include <gtest/gtest.h>

namespace {

using Source = OperationVisualSnapshot::Source;

// Runs several rounds because handling one event can post others, such as a layout change that
// leads to a paint. It does not wait for time to pass.
void pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Frame pictures in a temp folder, served through the actions.
class Pictures {
public:
    QTemporaryDir dir;
    // Maps a picture's id to its path. Tests may add an entry by hand to point at a file that does
    // not exist.
    QHash<QUuid, QString> files;

    ChatImageReference add(int w, int h)
    {
        ChatImageReference reference{QUuid::createUuid(), QStringLiteral("frame.png"), ChatImageReference::Format::png};
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = dir.filePath(reference.id.toString(QUuid::WithoutBraces) + ".png");
        image.save(path);
        files.insert(reference.id, path);
        return reference;
    }
    // The callback captures this, so a Pictures object has to outlive the widgets that hold its
    // actions. The tests declare it before them for that reason. The preview and activate
    // callbacks are left for each test to set.
    VisualActivityActions actions()
    {
        VisualActivityActions a;
        a.imageURL = [this](const ChatImageReference& r) -> std::optional<QString> {
            // An unknown id yields no path, which differs from a known id whose file cannot be
            // loaded.
            if (!files.contains(r.id))
                return std::nullopt;
            return files.value(r.id);
        };
        return a;
    }
};

// Puts the cursor in the middle of the picture unless told otherwise. Sources other than chrome,
// browser included, get the text editor's name.
OperationVisualSnapshot snapshot(Source source, std::optional<ChatImageReference> image, double x = 0.5, double y = 0.5)
{
    OperationVisualSnapshot s;
    s.source = source;
    s.appName = source == Source::chrome ? QStringLiteral("Chrome") : QStringLiteral("文本编辑器");
    s.headline = QStringLiteral("在「笔记」中按下按钮");
    s.image = image;
    s.cursorX = x;
    s.cursorY = y;
    return s;
}

TEST(VisualFrameView, DisplayedImageRect)
{
    // With fit the smaller scale wins and the picture is centred: 1600 x 1000 in 320 x 160 scales
    // by 0.16 to 256 x 160, leaving (320 - 256) / 2 = 32 at the left. Without fit the larger
    // scale, 0.2, gives 320 x 200, which starts at the top and runs over the bottom. A zero,
    // negative or NaN side gives an empty rectangle.
    struct Row {
        QSizeF image, area;
        bool fit;
        QRectF expected;
    } rows[] = {
        {{1600, 1000}, {320, 160}, false, {0, 0, 320, 200}},
        {{1600, 1000}, {320, 160}, true, {32, 0, 256, 160}},
        {{1000, 2000}, {300, 300}, true, {75, 0, 150, 300}},
        {{1000, 2000}, {300, 300}, false, {0, 0, 300, 600}},
        {{0, 100}, {300, 300}, true, {}},
        {{100, 100}, {300, -1}, false, {}},
        {{100, std::nan("")}, {300, 300}, false, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(VisualFrameView::displayedImageRect(row.image, row.area, row.fit), row.expected)
            << row.image.width() << "x" << row.image.height() << " fit " << row.fit;
}

TEST(VisualFrameView, CursorSitsOnThePictureAndDecodesOnce)
{
    Pictures pictures;
    const ChatImageReference tall = pictures.add(1000, 2000);
    // The counter is shared by all frame views in the process, so just the growth since this
    // reading means anything.
    const int before = VisualFrameView::decodeCount();
    VisualFrameView view(pictures.actions(), {tall, snapshot(Source::desktopApp, tall), false}, true, 21);
    view.resize(300, 300);
    view.show();
    pump();
    ASSERT_TRUE(view.cursorCentre());
    // The fitted 1000 x 2000 picture is 150 x 300 and starts at x = 75. Half its width puts the
    // cursor at 75 + 75 = 150, measured in the view and not in the picture.
    EXPECT_EQ(*view.cursorCentre(), QPointF(150, 150));
    // A different size and fit mode on purpose: the decoded pixels are shared by picture, whatever
    // the view does with them.
    VisualFrameView other(pictures.actions(), {tall, snapshot(Source::desktopApp, tall), false}, false, 18);
    other.resize(100, 100);
    other.show();
    pump();
    EXPECT_EQ(VisualFrameView::decodeCount() - before, 1) << "one decode shared by both views";

    // A cursor position that is not finite cannot be placed, so the view drops its cursor although
    // the picture is still there.
    OperationVisualSnapshot noCursor = snapshot(Source::desktopApp, tall, std::numeric_limits<double>::infinity());
    view.setInput({tall, noCursor, false});
    EXPECT_FALSE(view.cursor());

    const ChatImageReference missing{QUuid::createUuid(), "x", ChatImageReference::Format::jpg};
    // The path is registered but no file is ever written there, so the lookup succeeds and the
    // load itself fails.
    pictures.files.insert(missing.id, pictures.dir.filePath("broken.jpg"));
    const int failing = VisualFrameView::decodeCount();
    EXPECT_FALSE(VisualFrameView::pixels(pictures.actions(), missing));
    EXPECT_FALSE(VisualFrameView::pixels(pictures.actions(), missing));
    // A failure is not remembered: both calls try again and both are counted. A file that turns up
    // later can therefore still be shown.
    EXPECT_EQ(VisualFrameView::decodeCount() - failing, 2) << "failures are retried";
}

TEST(VisualFrameView, PulsesOncePerNewPulsingPicture)
{
    Pictures pictures;
    const ChatImageReference a = pictures.add(400, 250);
    const ChatImageReference b = pictures.add(400, 250);
    OperationVisualSnapshot pulsing = snapshot(Source::chrome, a);
    pulsing.cursorPulse = true;
    VisualFrameView view(pictures.actions(), {a, pulsing, true}, false, 14.5);
    view.resize(238, 135);
    view.show();
    pump();
    VirtualAgentCursorView* first = view.cursor();
    ASSERT_TRUE(first);
    // Sending the same input again must keep the existing cursor view; a replacement would start
    // its animation afresh.
    view.setInput({a, pulsing, true});
    EXPECT_EQ(view.cursor(), first);
    // Both the snapshot's image and the reference passed beside it move to the new picture, as the
    // two describe the same frame.
    pulsing.image = b;
    view.setInput({b, pulsing, true});
    EXPECT_EQ(view.cursor(), first) << "the same live cursor pulses again";
}

TEST(FloatingVisualMonitor, OffsetStaysInsideTheArea)
{
    const QSizeF window(238, 154);
    const QSizeF zero(0, 0);
    using M = FloatingVisualMonitorView;
    // The arguments are the area, the drag so far, the offset at rest and the window size. Offsets
    // count from the top right corner, so x runs from -(800 - 238) = -562 to 0 and y from 0 to 500
    // - 154 = 346. Drags beyond those ends stop there.
    EXPECT_EQ(M::offset({800, 500}, zero, zero, window), zero) << "the top-trailing corner";
    EXPECT_EQ(M::offset({800, 500}, {-1000, 0}, zero, window), QSizeF(-562, 0));
    EXPECT_EQ(M::offset({800, 500}, {0, -50}, zero, window), zero);
    EXPECT_EQ(M::offset({800, 500}, {0, 1000}, zero, window), QSizeF(0, 346));
    // The resting offset is clamped even without a drag: in 400 x 300 the limits are -(400 - 238)
    // = -162 and 300 - 154 = 146.
    EXPECT_EQ(M::offset({400, 300}, zero, {-562, 346}, window), QSizeF(-162, 146)) << "a shrunken area clamps the rest";
    // An area smaller than the window leaves no room to move, so the offset stays at the corner
    // instead of turning positive.
    EXPECT_EQ(M::offset({200, 120}, {-30, 30}, zero, window), zero);
    // Drag and resting offset are added before clamping: -100 + 10 = -90 and 50 + 10 = 60.
    EXPECT_EQ(M::offset({800, 500}, {10, 10}, {-100, 50}, window), QSizeF(-90, 60));
}

TEST(FloatingVisualMonitor, FormsControlsAndClicks)
{
    Pictures pictures;
    const ChatImageReference frame = pictures.add(1280, 800);
    QStringList calls;
    VisualActivityActions actions = pictures.actions();
    actions.preview = [&](const OperationVisualSnapshot&) { calls.append("preview"); };
    actions.activate = [&](const OperationVisualSnapshot&) { calls.append("activate"); };
    QWidget area;
    area.resize(800, 500);
    LiveVisualMonitor monitor{QUuid::createUuid(), QUuid::createUuid(), snapshot(Source::desktopApp, frame)};
    monitor.snapshot.targetLabel = QStringLiteral("笔记.txt");
    // The parent widget owns the monitor and deletes it. The callbacks refer to calls, which is
    // declared before area and so outlives both.
    auto* view = new FloatingVisualMonitorView(actions, monitor, true, [&] { calls.append("close"); }, &area);
    // Leaves 8 free above and 800 - 786 = 14 at the right. The last column inside is 785, which is
    // where the top right corner is expected below.
    view->setArea(QRect(0, 8, 786, 492));
    area.show();
    pump();
    EXPECT_EQ(view->shown(), view->window());
    EXPECT_EQ(view->window()->objectName(), "FloatingVisualMonitor");
    EXPECT_EQ(view->window()->size(), QSize(238, 154));
    EXPECT_EQ(view->geometry().topRight(), QPoint(785, 8)) << "top-trailing corner of the area";
    // The target's label takes precedence over the application name as the title.
    EXPECT_EQ(view->title()->text(), "笔记.txt");
    for (QToolButton* control : view->controls())
        EXPECT_FALSE(control->isVisible());
    view->setHovering(true);
    QStringList helps;
    for (QToolButton* control : view->controls()) {
        EXPECT_TRUE(control->isVisible());
        helps.append(control->toolTip());
    }
    // This order fixes the indices used below: 0 switches to the application, 1 collapses and 2
    // closes.
    EXPECT_EQ(helps, (QStringList{"切换到文本编辑器", "收起小窗", "关闭小窗"}));

    QTest::mouseClick(view->frame(), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{"preview"});
    view->controls()[0]->click();
    // Closing just calls the callback; the view stays usable, and the steps below go on with it.
    view->controls()[2]->click();
    EXPECT_EQ(calls, (QStringList{"preview", "activate", "close"}));

    // Collapsing swaps the window for the pill, and monitorSize() follows the form being shown,
    // since placement depends on that size.
    view->controls()[1]->click();
    EXPECT_TRUE(view->collapsed());
    EXPECT_EQ(view->shown(), view->pill());
    EXPECT_EQ(view->monitorSize(), QSizeF(view->pill()->size()));
    EXPECT_EQ(view->pill()->findChild<QLabel*>()->text(), "正在操作 文本编辑器");

    LiveVisualMonitor bare = monitor;
    // The pill needs no picture but the window does, so losing the picture matters once the
    // monitor is expanded again.
    bare.snapshot.image.reset();
    view->setInput(bare, false);
    EXPECT_EQ(view->shown(), view->pill()) << "collapsed shows the pill without a picture";
    QTest::mouseClick(view->pill(), Qt::LeftButton);
    EXPECT_FALSE(view->collapsed());
    EXPECT_EQ(view->shown(), nullptr) << "expanded without a picture shows nothing";

    // Smaller than 238 x 154 in both directions, so the window shrinks to the area. Passing the
    // picture again is what brings the window back.
    view->setArea(QRect(0, 0, 200, 120));
    view->setInput(monitor, true);
    EXPECT_EQ(view->window()->size(), QSize(200, 120));
}

TEST(FloatingVisualMonitor, DragCommitsTheRestingOffset)
{
    Pictures pictures;
    const ChatImageReference frame = pictures.add(640, 400);
    QWidget area;
    area.resize(800, 500);
    auto* view = new FloatingVisualMonitorView(pictures.actions(),
                                               {QUuid::createUuid(), QUuid::createUuid(), snapshot(Source::chrome, frame)},
                                               true, {}, &area);
    view->setArea(QRect(0, 0, 800, 500));
    area.show();
    pump();
    // During a drag the view moves and is clamped, x = 800 - 238 - 562 = 0, while the resting
    // offset stays as it was.
    view->dragBy({-1000, 40});
    EXPECT_EQ(view->pos(), QPoint(0, 40));
    EXPECT_EQ(view->restingOffset(), QSizeF(0, 0)) << "only the drop commits";
    view->endDrag({-1000, 40});
    // The clamped value is stored, not the raw -1000. Otherwise the next drag would first have to
    // use up the excess before the window moved.
    EXPECT_EQ(view->restingOffset(), QSizeF(-562, 40));
    view->setArea(QRect(0, 0, 400, 300));
    // In the narrower area -562 is limited to -162, so x = 400 - 238 - 162 = 0 and the window
    // still touches the left edge.
    EXPECT_EQ(view->pos(), QPoint(0, 40));
}

// On the app's clock: unchanged input repaints nothing; the live halo ticks at most 30 times a second.
TEST(VisualViews, NoRepaintWithoutChangeAndABoundedHalo)
{
    // Created before the widgets, so their timing follows this clock and moves on just when
    // advance() is called.
    ManualClock clock;
    Pictures pictures;
    const ChatImageReference frame = pictures.add(640, 400);
    const OperationVisualSnapshot shot = snapshot(Source::desktopApp, frame);
    ThinkingInk ink;
    VisualActivityCard card(pictures.actions(), shot, false, ink);
    card.resize(384, 300);
    card.show();
    QWidget area;
    area.resize(800, 500);
    const LiveVisualMonitor live{QUuid::createUuid(), QUuid::createUuid(), shot};
    auto* monitor = new FloatingVisualMonitorView(pictures.actions(), live, false, {}, &area);
    monitor->setArea(QRect(0, 0, 800, 500));
    area.show();
    pump();
    // Read after the first paints have been delivered, so the counts below contain nothing but
    // later repaints.
    const int cardPaints = card.paintCount();
    const int monitorPaints = monitor->paintCount();
    // 63 steps of 16 ms cover a little over a second. Equal input arrives in each step, and
    // neither widget may repaint for it.
    for (int ms = 0; ms < 1000; ms += 16) {
        clock.advance(16);
        card.setInput(shot, false);
        monitor->setInput(live, false);
        pump();
    }
    EXPECT_EQ(card.paintCount(), cardPaints);
    EXPECT_EQ(monitor->paintCount(), monitorPaints);

    monitor->setInput(live, true);
    pump();
    VirtualAgentCursorView* cursor = monitor->frame()->cursor();
    ASSERT_TRUE(cursor);
    const int halo = cursor->paintCount();
    // Steps of 10 ms are finer than the 33 ms or so between ticks at 30 a second. A halo that
    // repainted on each step would reach 100; the lower bound shows that it does run.
    for (int ms = 0; ms < 1000; ms += 10) {
        clock.advance(10);
        pump();
    }
    EXPECT_GT(cursor->paintCount() - halo, 20);
    EXPECT_LE(cursor->paintCount() - halo, 30);
    // Hiding the parent hides the cursor too, which has to stop its animation and not merely skip
    // the painting.
    area.hide();
    const int hidden = cursor->paintCount();
    clock.advance(1000);
    pump();
    EXPECT_EQ(cursor->paintCount(), hidden) << "no halo while hidden";
    EXPECT_FALSE(cursor->animating());
}

TEST(VisualViews, ReducedMotionStopsTheHalo)
{
    ManualClock clock;
    // The override is global, so it is set before the cursor exists and taken back at the end;
    // left on, it would keep the halo still in later tests.
    reducemotion::setOverride(true);
    VirtualAgentCursorView cursor(14.5, true, false);
    cursor.show();
    pump();
    EXPECT_FALSE(cursor.animating());
    reducemotion::setOverride(false);
}

TEST(VisualActivityCard, WidthHoverAndClicks)
{
    Pictures pictures;
    const ChatImageReference frame = pictures.add(640, 400);
    int previews = 0;
    VisualActivityActions actions = pictures.actions();
    actions.preview = [&](const OperationVisualSnapshot&) { ++previews; };
    ThinkingInk ink;
    // The argument tells whether there is a picture. The card without one may be wider, as the
    // later check of maximumWidth() shows.
    EXPECT_NEAR(VisualActivityCard::maxCardWidth(true), 384.4, 1e-9);
    EXPECT_EQ(VisualActivityCard::maxCardWidth(false), 412);
    VisualActivityCard card(actions, snapshot(Source::desktopApp, frame), true, ink);
    EXPECT_EQ(card.objectName(), "VisualActivityCard");
    card.resize(300, card.cardHeight(300));
    card.show();
    pump();
    // 26 of the width goes to the surroundings and the rest has the ratio 1.6: 274 / 1.6 = 171.25,
    // rounded to 171.
    EXPECT_EQ(card.thumbnail()->height(), int(std::round((300 - 26) / 1.6)));
    // Index 1 is the status label, so adding a label ahead of it in the card would break this
    // lookup. The wording depends on the live flag.
    EXPECT_EQ(card.findChildren<QLabel*>().at(1)->text(), "正在操作 文本编辑器");
    // Sent directly, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(card.enlargeHint()->isVisible());
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(previews, 1);

    OperationVisualSnapshot chrome = snapshot(Source::chrome, std::nullopt);
    // No leave event was sent, so the card is still hovered; the hint disappears because there is
    // no picture left to enlarge.
    card.setInput(chrome, false);
    EXPECT_EQ(card.maximumWidth(), 412);
    EXPECT_FALSE(card.thumbnail()->isVisible());
    EXPECT_FALSE(card.enlargeHint()->isVisible());
    EXPECT_EQ(card.findChildren<QLabel*>().at(1)->text(), "已使用 Chrome");
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(previews, 1) << "no picture: no click";

    VisualInspectionMilestoneRow desktop(QStringLiteral("已检查 文本编辑器"), true, ink);
    VisualInspectionMilestoneRow web(QStringLiteral("已检查 a.example"), false, ink);
    EXPECT_EQ(desktop.symbol(), "macwindow");
    EXPECT_EQ(web.symbol(), "globe");
    EXPECT_EQ(web.objectName(), "VisualInspectionMilestone");
}

TEST(VisualActivityPreview, SizeEscapeAndSwitch)
{
    // The sheet takes 0.8 of the width, at most 1000, and 0.77 of the height: 1440 * 0.8 = 1152 is
    // capped to 1000, and 875 * 0.77 = 673.75. Without a window size the result equals that for
    // 960 x 720.
    EXPECT_EQ(VisualActivityPreview::sheetSize(QSizeF(1440, 875)), QSizeF(1000, 673.75));
    EXPECT_EQ(VisualActivityPreview::sheetSize(QSizeF(1000, 700)), QSizeF(800, 539));
    EXPECT_EQ(VisualActivityPreview::sheetSize(std::nullopt), QSizeF(768, 554.4));

    Pictures pictures;
    const ChatImageReference frame = pictures.add(640, 400);
    QStringList calls;
    VisualActivityActions actions = pictures.actions();
    actions.activate = [&](const OperationVisualSnapshot&) { calls.append("activate"); };
    {
        VisualActivityPreview sheet(actions, snapshot(Source::desktopApp, frame));
        EXPECT_EQ(sheet.switchButton()->text(), "切换到 文本编辑器");
        sheet.show();
        pump();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet.isVisible());
        // Escape closes the sheet without switching to the application.
        EXPECT_TRUE(calls.isEmpty());
    }
    {
        VisualActivityPreview sheet(actions, snapshot(Source::desktopApp, frame));
        sheet.show();
        pump();
        QObject::connect(&sheet, &QDialog::finished, [&] { calls.append("closed"); });
        sheet.switchButton()->click();
        // The sheet reports that it has finished before the switch is made, so it is no longer
        // open when the other application comes forward.
        EXPECT_EQ(calls, (QStringList{"closed", "activate"}));
    }
    VisualActivityPreview bare(actions, snapshot(Source::browser, std::nullopt));
    EXPECT_FALSE(bare.frame());
    // An application's own name keeps its "&" instead of marking a shortcut.
    OperationVisualSnapshot named = snapshot(Source::desktopApp, frame);
    named.appName = QStringLiteral("Tom & Jerry");
    VisualActivityPreview ampersand(actions, named);
    // Button text treats a single "&" as a shortcut marker, so the name is escaped as "&&", which
    // is drawn as one "&".
    EXPECT_TRUE(QKeySequence::mnemonic(ampersand.switchButton()->text()).isEmpty());
    EXPECT_EQ(ampersand.switchButton()->text(), "切换到 Tom && Jerry");
}

TEST(ActivityAppIconView, FallbackForms)
{
    OperationVisualSnapshot browser = snapshot(Source::browser, std::nullopt);
    EXPECT_EQ(ActivityAppIconView(browser).form(), "safari.fill");
    OperationVisualSnapshot desktop = snapshot(Source::desktopApp, std::nullopt);
    EXPECT_EQ(ActivityAppIconView(desktop).form(), "macwindow");
    // An application id that leads to no icon must fall back to the same symbol as a missing id.
    desktop.bundleID = QStringLiteral("org.example.NotInstalled");
    EXPECT_EQ(ActivityAppIconView(desktop).form(), "macwindow");
    OperationVisualSnapshot chrome = snapshot(Source::chrome, std::nullopt);
    const QString form = ActivityAppIconView(chrome).form();
    // Both forms are accepted, so the test does not depend on which icon the machine can provide.
    EXPECT_TRUE(form == "native" || form == "mark") << form.toStdString();
}

}  // namespace
