/*
 * Drives BrowserFrameRefresh against a real engine page and judges the pictures it delivers. A
 * test opens a page from the local server, records a tool step on the fixture's run, runs
 * refresh() to its end and looks at what the callback appended to the shared frame list. The size
 * of that list tells how many pictures were kept, and pixel colours tell which state of the page
 * they show. The page's own cursor element keeps a record of its phases, from which the tests see
 * that it was hidden and shown again around a picture.
 */
#include "EngineFixture.h"

#include "store/Workspace.h"
#include "store/WorkspaceEnvironment.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"
#include "tools/BrowserFrameRefresh.h"
#include "ui/browser/BrowserPane.h"
#include "ui/browser/WebSurface.h"

#include <QTimer>
#include <algorithm>

using namespace enginetest;

namespace {

// A workspace with one live run whose step has a browser snapshot.
class BrowserFrames : public EngineTest {
protected:
    // Declared ahead of the workspace, whose environment is built from it, so it is also destroyed
    // after it.
    TempHome home;
    std::unique_ptr<Workspace> workspace;
    // Names the run inserted in SetUp; step() records on it and refresh() is given the same one.
    RunContext context;
    // Grows by one for each picture the refresh hands to a test's callback, and stays empty when a
    // picture is dropped.
    QList<BrowserFrameRefresh::Frame> frames;

    void SetUp() override
    {
        EngineTest::SetUp();
        workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
        Conversation chat;
        chat.id = QUuid::createUuid();
        ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("运行中"));
        // Conversation and run go into the history first, because the session opened below is
        // asked for by their two ids.
        workspace->modifyHistory([&](History& history) {
            history.conversations.prepend(chat);
            history.runs.prepend(run);
        });
        context = workspace->sessions().open(chat.id, run.id, false, false);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the workspace goes first, then the base class lets go of the
        // browser.
        workspace.reset();
        EngineTest::TearDown();
    }

    // Makes a tool operation the run's current one, as a running task would. The snapshot is made
    // by default, so the operation has one but nothing in it comes from the test.
    void step(const QString& tool)
    {
        ChatOperation operation = ChatOperation::tool(tool, QJsonObject());
        operation.extras().visualSnapshot = OperationVisualSnapshot();
        workspace->sessions().of(context).setRunOperation(operation);
    }
    // Reads the cursor's phases in order, joined by commas. The record lives on the page's
    // element, so it grows over several refreshes of one page. Without that element the script
    // fails and the result is an empty string, which no expectation here matches.
    QString phases()
    {
        return pageValue(*browser, QStringLiteral("document.getElementById('tamsel-agent-cursor').dataset.phases"))
            .toString();
    }
};

TEST_F(BrowserFrames, PicturesAreBoundedAndTheCursorHidesAroundThem)
{
    server.route("/f", page("<p>frame</p>"));
    ASSERT_EQ(open(QUrl(server.baseUrl() + QStringLiteral("/f"))), QString());
    QWebEngineView* view = enginePage(*browser).view();
    view->resize(2000, 700);
    view->show();
    // The condition is never true, so this simply runs the event loop for 300 ms and lets the
    // shown view lay out and paint.
    pumpUntil([] { return false; }, 300);
    BrowserFrameRefresh refresh(*workspace, *browser, [this](BrowserFrameRefresh::Frame f) { frames.append(f); });

    step(QStringLiteral("read_page"));
    async::runBlocking(refresh.refresh(context));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_LE(frames[0].frame.width(), BrowserFrameRefresh::maxWidth);
    EXPECT_FALSE(frames[0].frame.isNull());
    EXPECT_EQ(frames[0].url, server.baseUrl() + QStringLiteral("/f"));
    EXPECT_EQ(phases(), QStringLiteral("hover,suspend,resume"));
    // Asserted, not merely expected, as the next line reads through it.
    ASSERT_TRUE(frames[0].cursor);
    // A relative position rather than a pixel count: anything from 0.47 to 0.49 passes.
    EXPECT_NEAR(frames[0].cursor->value(u"x").toDouble(), 0.48, 0.01);

    // The cursor shown again on the page is painted before the next picture.
    pumpUntil([] { return false; }, 600);
    step(QStringLiteral("click_page_control"));
    async::runBlocking(refresh.refresh(context));
    // The second refresh adds one suspend and one resume to the record, and no second hover.
    EXPECT_EQ(phases(), QStringLiteral("hover,suspend,resume,suspend,resume"));
    ASSERT_EQ(frames.size(), 2);
    // Neither picture holds the page's own cursor (its blue arrow): the frame
    // carries where it stands, and the views draw it themselves.
    for (const BrowserFrameRefresh::Frame& frame : frames) {
        const QImage picture = frame.frame.convertToFormat(QImage::Format_RGB32);
        int blue = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Each match adds 1. A pixel of (60, 130, 246) counts, as 246 > 200, 60 < 110 and
                // 130 lies between 70 and 160; white fails on its red, black on its blue.
                blue += c.blue() > 200 && c.red() < 110 && c.green() > 70 && c.green() < 160;
            }
        EXPECT_EQ(blue, 0) << "pixels of the page's cursor in the picture";
    }
}

// The pane is open for the first picture, then closed; a click then changes
// the page, and the next frame shows the page as it is, not the last picture
// the view painted while it was on screen.
TEST_F(BrowserFrames, FramesWithThePaneClosedShowThePageAsItIs)
{
    // The fixed block fills the whole viewport, so one pixel near a corner tells the page's state:
    // #d00000 (red 208, green 0) before the click, #00b000 (green 176, red 0) after it.
    server.route("/s", page("<div id=\"all\" style=\"position:fixed;inset:0;background:#d00000\">"
                            "<button id=\"b\" onclick=\"document.getElementById('all').style.background='#00b000';"
                            "document.getElementById('s').textContent='STATUS: CLICKED'\">按下</button>"
                            "<p id=\"s\">STATUS: NOT CLICKED</p></div>"));
    const QUrl address(server.baseUrl() + QStringLiteral("/s"));
    ASSERT_EQ(open(address), QString());
    QWebEngineView* view = enginePage(*browser).view();
    BrowserFrameRefresh refresh(*workspace, *browser, [this](BrowserFrameRefresh::Frame f) { frames.append(f); });
    // Eight pixels in from the bottom right, away from the button and the text at the top left.
    const auto corner = [](const QImage& frame) { return frame.pixelColor(frame.width() - 8, frame.height() - 8); };
    const auto reddish = [](const QColor& c) { return c.red() > 150 && c.green() < 80; };
    const auto greenish = [](const QColor& c) { return c.green() > 120 && c.red() < 80; };

    view->show();
    pumpUntil([] { return false; }, 300);
    step(QStringLiteral("read_page"));
    async::runBlocking(refresh.refresh(context));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_TRUE(reddish(corner(frames[0].frame))) << corner(frames[0].frame).name().toStdString();

    view->hide();
    pumpUntil([] { return false; }, 300);
    // The controls are listed with the view already hidden, so both the listing and the click work
    // on a page that is off screen.
    const QList<Browser::PageControl> controls = async::runBlocking(browser->pageControls(address));
    const auto button = std::find_if(controls.cbegin(), controls.cend(),
                                     [](const Browser::PageControl& c) { return c.label == QStringLiteral("按下"); });
    ASSERT_NE(button, controls.cend());
    async::runBlocking(browser->interactWithControl(button->id, std::nullopt, address, false, {}));
    // The page itself is asked first: if the second frame is still red, the picture is stale and
    // the click is not to blame.
    ASSERT_EQ(pageValue(*browser, QStringLiteral("document.getElementById('s').textContent")).toString(),
              QStringLiteral("STATUS: CLICKED"));

    step(QStringLiteral("click_page_control"));
    async::runBlocking(refresh.refresh(context));
    ASSERT_EQ(frames.size(), 2);
    EXPECT_TRUE(greenish(corner(frames[1].frame))) << corner(frames[1].frame).name().toStdString();
    // The picture was taken without putting the view on screen.
    EXPECT_FALSE(browser->docked());
    // Qt also calls a window visible when WA_DontShowOnScreen keeps it off the screen, so only a
    // visible window without that attribute fails here.
    EXPECT_FALSE(view->window()->isVisible() && !view->window()->testAttribute(Qt::WA_DontShowOnScreen));
}

// A pane that is hidden (its column closed, another area on screen) lends
// its view for the picture of a hidden run's step, and shows the page again
// once it is shown.
TEST_F(BrowserFrames, AHiddenPaneLendsItsViewAndGetsItBack)
{
    server.route("/s", page("<div id=\"all\" style=\"position:fixed;inset:0;background:#d00000\">"
                            "<button id=\"b\" onclick=\"document.getElementById('all').style.background='#00b000'\">"
                            "按下</button></div>"));
    const QUrl address(server.baseUrl() + QStringLiteral("/s"));
    ASSERT_EQ(open(address), QString());
    BrowserPane pane(*browser, SkinPalette::classic());
    pane.resize(900, 700);
    pane.show();
    pumpUntil([] { return false; }, 300);
    QWebEngineView* view = enginePage(*browser).view();
    // The pane must hold the view at the start, or finding it there again at the end would prove
    // nothing.
    ASSERT_EQ(view->parentWidget(), pane.surface());
    BrowserFrameRefresh refresh(*workspace, *browser, [this](BrowserFrameRefresh::Frame f) { frames.append(f); });
    const auto corner = [](const QImage& frame) { return frame.pixelColor(frame.width() - 8, frame.height() - 8); };

    pane.hide();
    const QList<Browser::PageControl> controls = async::runBlocking(browser->pageControls(address));
    // With exactly one control, first() below is sure to be the button.
    ASSERT_EQ(controls.size(), 1);
    async::runBlocking(browser->interactWithControl(controls.first().id, std::nullopt, address, false, {}));
    step(QStringLiteral("click_page_control"));
    async::runBlocking(refresh.refresh(context));
    ASSERT_EQ(frames.size(), 1);
    const QColor after = corner(frames[0].frame);
    EXPECT_TRUE(after.green() > 120 && after.red() < 80) << after.name().toStdString();
    // Taking the picture must not bring the pane back.
    EXPECT_FALSE(pane.isVisible());

    // Shown again, the pane holds the page's view on screen.
    pane.show();
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(view->parentWidget(), pane.surface());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(pane.surface()->attached(), view);
}

// The selected tab changes while a refresh is under way: its picture is not delivered, yet the
// page it began on gets its cursor back.
TEST_F(BrowserFrames, ATabSwitchDuringThePictureKeepsNothing)
{
    server.route("/f", page("<p>frame</p>"));
    ASSERT_EQ(open(QUrl(server.baseUrl() + QStringLiteral("/f"))), QString());
    enginePage(*browser).view()->show();
    BrowserFrameRefresh refresh(*workspace, *browser, [this](BrowserFrameRefresh::Frame f) { frames.append(f); });
    step(QStringLiteral("click_page_control"));
    const QUuid first = *browser->selectedID();
    // A timer of 0 ms fires once the event loop runs, which happens inside runBlocking below, so
    // the new tab arrives after the refresh was started.
    QTimer::singleShot(0, browser.get(), [this] { browser->addTab(); });
    async::runBlocking(refresh.refresh(context));
    EXPECT_TRUE(frames.isEmpty());
    // phases() reads the selected tab's page, so the first tab has to be selected again before its
    // record can be seen.
    browser->select(first);
    EXPECT_EQ(phases(), QStringLiteral("suspend,resume"));
}

}  // namespace
