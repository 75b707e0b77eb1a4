/*
 * Checks that a window opened well below its preferred size is enlarged once per user. Each case
 * sets up the stored flag and a frame, creates the anchor while the window is hidden, shows the
 * window and reads the size and the flag. The check runs after the window appears, and later
 * resizing is left alone.
 */
#include "../UiTestSupport.h"

#include "ui/navigation/MainWindowSize.h"
#include "ui/window/WindowChromeAnchor.h"

#include <QScreen>

#include <QWidget>
#include <gtest/gtest.h>

namespace {

enum class Shown { normal, maximized, fullScreen };

struct FrameRow {
    const char* name;
    bool migratedBefore;
    Shown shown;
    // How much smaller than the preferred size the stored frame is.
    QSize shortBy;
    bool replaced;
};

TEST(WindowChromeAnchor, ReplacesATooSmallFrameOncePerUser)
{
    // The rows mark the tolerance: 20 pixels short in both directions is kept, 21 short in height
    // alone is replaced.
    const FrameRow rows[] = {
        {"tooSmallAtFirstLaunch", false, Shown::normal, QSize(300, 200), true},
        {"tooLowAtFirstLaunch", false, Shown::normal, QSize(0, 21), true},
        {"alreadyMigrated", true, Shown::normal, QSize(300, 200), false},
        {"closeEnoughToTheDefault", false, Shown::normal, QSize(20, 20), false},
        {"maximizedKeepsItsFrame", false, Shown::maximized, QSize(300, 200), false},
        {"fullScreenKeepsItsFrame", false, Shown::fullScreen, QSize(300, 200), false},
    };
    const QSize preferred = MainWindowSize::preferredSize(QRectF(QGuiApplication::primaryScreen()->availableGeometry()));
    for (const FrameRow& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryUserDefaults defaults;
        if (row.migratedBefore)
            defaults.setValue(WindowChromeAnchor::migratedKey, true);
        QWidget window;
        const QSize before = preferred - row.shortBy;
        window.resize(before);
        // The window is passed as parent and the defaults are declared before it, so they outlive
        // the anchor.
        auto* anchor = new WindowChromeAnchor(&window, defaults);
        // Hidden, the check waits for the window to appear.
        anchor->scheduleLayout();
        uitest::settle();
        EXPECT_FALSE(anchor->checkedOpeningFrame());
        // While hidden, the flag may be set only where the row set it itself.
        EXPECT_FALSE(defaults.boolean(WindowChromeAnchor::migratedKey).value_or(false) && !row.migratedBefore);

        switch (row.shown) {
        case Shown::normal:
            window.show();
            break;
        case Shown::maximized:
            window.showMaximized();
            break;
        case Shown::fullScreen:
            window.showFullScreen();
            break;
        }
        uitest::settle();
        EXPECT_TRUE(anchor->checkedOpeningFrame());
        EXPECT_EQ(defaults.boolean(WindowChromeAnchor::migratedKey), true) << "the check is recorded either way";
        if (row.replaced) {
            EXPECT_EQ(window.size(), preferred);
        } else if (row.shown == Shown::normal) {
            EXPECT_EQ(window.size(), before);
        } else {
            EXPECT_NE(window.size(), preferred) << "a zoomed or full-screen window is left as the system sized it";
        }

        // Later passes never check again.
        window.showNormal();
        // This is far below the preferred size, so a second check would enlarge the window again.
        window.resize(300, 200);
        uitest::settle();
        EXPECT_EQ(window.size(), QSize(300, 200));
    }
}

}  // namespace
