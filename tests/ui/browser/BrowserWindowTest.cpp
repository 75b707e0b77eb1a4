#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "support/EventPump.h"
#include "ui/browser/BrowserPane.h"
#include "ui/app/AppTurnStack.h"
#include "ui/window/DesktopView.h"
#include "ui/app/TamselApp.h"
#include "web/Browser.h"

#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

// The browser's docked state and the window's right-hand column follow each other.
TEST(BrowserWindow, TheTaskDocksThePaneAndTheUserTakesItBack)
{
    AppHome started;
    TamselApp& app = started.start();
    Browser& browser = app.turnStack().browser();
    DesktopView& view = *app.view();

    browser.beginTask();
    browser.revealForTask();
    view.refreshNow();
    EXPECT_TRUE(view.state().browserDocked);
    EXPECT_NE(app.window()->findChild<BrowserPane*>(), nullptr);

    // The user closes the column: the browser hears of it and the task no longer closes it.
    view.toggleRightPane();
    view.refreshNow();
    EXPECT_FALSE(browser.docked());
    view.setBrowserDocked(true);
    view.refreshNow();
    EXPECT_TRUE(browser.docked());
    browser.endTask();
    view.refreshNow();
    EXPECT_TRUE(view.state().browserDocked);

    // Opened by a task alone, it closes with the task.
    browser.hide();
    view.refreshNow();
    EXPECT_FALSE(view.state().browserDocked);
    browser.beginTask();
    browser.revealForTask();
    view.refreshNow();
    EXPECT_TRUE(view.state().browserDocked);
    browser.endTask();
    view.refreshNow();
    EXPECT_FALSE(view.state().browserDocked);
    async::runBlocking(app.workspace().flushed());
}

}  // namespace
