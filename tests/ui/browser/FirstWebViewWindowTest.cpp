/*
 * Starts the whole app on an X display and checks that the first web view leaves the top-level
 * window as it was: same native id, same place and size, with the page drawn inside. The place is
 * asked of the X server over a connection of the test's own, so it does not rest on what Qt
 * believes. It is recorded once the window has come to rest and before the browser is revealed,
 * then compared at the end.
 */
#include "../UiTestSupport.h"

#include "ui/app/AppTurnStack.h"
#include "ui/app/TamselApp.h"
#include "ui/window/DesktopView.h"
#include "web/Browser.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QWebEngineView>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <memory>

namespace {

// Where the X server has the window's top-left corner on the screen, and its size.
QRect onScreen(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Translates the window's own origin to root coordinates. The position in the geometry reply
    // is relative to the parent, which may be a window manager's frame, so only the size is taken
    // from there. Replies are allocated with malloc, hence free as the deleter.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0),
                                        nullptr),
        &std::free);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> size(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    // A missing reply gives an empty rectangle, which the wait for placement below treats as not
    // settled.
    if (!at || !size)
        return {};
    return QRect(at->dst_x, at->dst_y, size->width, size->height);
}

// Handles events until done holds or the time is up. The condition is asked once more after the
// loop, even on success, so it must still be true when repeated.
bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs only on an X display with a window manager (the X11 session test).
// The first web view joins the shown window: the window keeps its native
// window and its place on the screen.
TEST(X11Live, TheFirstWebViewJoinsTheWindowWithoutRecreatingIt)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "no X display";
    TempHome home;
    TamselApp::Options options;
    options.defaults = &home.defaults();
    options.historyOverride = home.path() + QStringLiteral("/workspace.json");
    options.checkUpdates = false;
    TamselApp app(options);
    async::runBlocking(app.start());
    QMainWindow* window = app.window();
    window->show();
    // The native window must exist and be on screen before its id and place are worth recording.
    ASSERT_TRUE(waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    auto* connection = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const WId before = window->winId();
    // Let the window manager place it.
    QRect placed;
    ASSERT_TRUE(waitFor([&] {
        const QRect now = onScreen(connection, xcb_window_t(window->winId()));
        // Settled means two equal, non-empty readings about 100 ms apart. The first reading is
        // compared with an empty rectangle and so cannot pass.
        const bool settled = !now.isEmpty() && now == placed;
        placed = now;
        QTest::qWait(100);
        return settled;
    }));

    Browser& browser = app.turnStack().browser();
    browser.beginTask();
    browser.revealForTask();
    app.view()->refreshNow();
    ASSERT_TRUE(waitFor([&] {
        const auto views = window->findChildren<QWebEngineView*>();
        return std::any_of(views.begin(), views.end(), [](QWebEngineView* view) { return view->isVisible(); });
    }));
    // Time for a re-created window to be mapped and placed again.
    QTest::qWait(1500);

    EXPECT_EQ(window->winId(), before) << "the window was re-created for the web view";
    // And the page draws within it.
    QFile page(home.path() + QStringLiteral("/page.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body style='margin:0;background:#00ff00'></body></html>");
    page.close();
    async::runBlocking(browser.open(QUrl::fromLocalFile(page.fileName()), true));
    QWebEngineView* shown = nullptr;
    // Picks the last visible view; hidden ones leave the choice as it was.
    for (QWebEngineView* view : window->findChildren<QWebEngineView*>())
        shown = view->isVisible() ? view : shown;
    ASSERT_NE(shown, nullptr);
    // The grabbed picture covers the whole window, so the view's centre is mapped to the window's
    // coordinates.
    const QPoint middle = shown->mapTo(window, shown->rect().center());
    EXPECT_TRUE(waitFor([&] { return window->grab().toImage().pixelColor(middle) == QColor(0, 255, 0); }))
        << "the page is not drawn";
    EXPECT_EQ(onScreen(connection, xcb_window_t(window->winId())), placed) << "the window moved on the screen";
    xcb_disconnect(connection);
    browser.endTask();
    // Lets pending writes finish while the temporary home still exists; the app, declared after
    // it, is destroyed before it.
    async::runBlocking(app.workspace().flushed());
}

}  // namespace
