/*
 * Checks against a live X server how an application's icon is read from its windows, and that the
 * display check holds up under concurrent calls. IconWindow opens its own connection and publishes
 * a class, a process id and two plain-coloured icons. The tests then look the icon up by window id
 * and by application name. Both tests skip themselves when no display is usable.
 */
#include "platform/DesktopApplications.h"
#include "platform/X11Windows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A bare X window of this process with a class and two icon sizes.
class IconWindow {
public:
    IconWindow()
    {
        m_c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 10, 10, 200, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // WM_CLASS holds two NUL-terminated strings, the instance and then the class. sizeof
        // counts both terminators, 17 + 1 + 15 + 1 = 34 bytes, where strlen would stop after the
        // first string.
        const char wmClass[] = "tamsel-icon-probe\0TamselIconProbe";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        const quint32 pid = quint32(::getpid());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        std::vector<quint32> icons;
        // Each icon is a width, a height and then one ARGB value per pixel, laid end to end. The
        // 16 pixel icon takes 2 + 256 = 258 values and the 48 pixel one 2 + 2304 = 2306, so the
        // property holds 2564. Red and blue tell the two apart in the tests.
        for (const auto& [size, colour] : {std::pair{16u, 0xffff0000u}, std::pair{48u, 0xff0000ffu}}) {
            icons.push_back(size);
            icons.push_back(size);
            icons.insert(icons.end(), size * size, colour);
        }
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                            uint32_t(icons.size()), icons.data());
        xcb_map_window(m_c, m_window);
        // Requests wait in the connection's buffer until a flush; without it the server might not
        // see the window while the test looks for it.
        xcb_flush(m_c);
    }
    ~IconWindow()
    {
        xcb_destroy_window(m_c, m_window);
        xcb_flush(m_c);
        xcb_disconnect(m_c);
    }
    quint32 id() const { return m_window; }

private:
    xcb_atom_t atom(const char* name)
    {
        // Passing 0 for only_if_exists makes the server create the atom if it is new. The reply is
        // allocated with malloc and belongs to the caller, hence the free deleter.
        auto cookie = xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(m_c, cookie, nullptr),
                                                                              &std::free);
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
};

// Runs only with an X display and a window manager (the X11 session test).
TEST(X11Live, ARunningApplicationWithoutAnEntryGivesItsWindowsIcon)
{
    if (!x11windows::displayUsable())
        GTEST_SKIP() << "no X display";
    IconWindow window;
    EXPECT_EQ(x11windows::icon(window.id(), 16).size(), QSize(16, 16));
    EXPECT_EQ(x11windows::icon(window.id(), 32).size(), QSize(48, 48)) << "the smallest that is large enough";
    EXPECT_EQ(x11windows::icon(window.id(), 64).size(), QSize(48, 48)) << "else the largest";
    EXPECT_EQ(x11windows::icon(window.id(), 16).pixel(3, 3), 0xffff0000u);

    QImage found;
    QDeadlineTimer deadline(5000);
    // The window manager handles the mapped window in its own time, so the lookup is repeated for
    // up to five seconds.
    while (found.isNull() && !deadline.hasExpired()) {
        found = desktopapplications::runningIcon(QStringLiteral("TamselIconProbe"));
        QThread::msleep(50);
    }
    ASSERT_FALSE(found.isNull()) << "the window manager lists the window";
    EXPECT_EQ(found.size(), QSize(48, 48));
    EXPECT_EQ(found.pixel(10, 10), 0xff0000ffu);
    // The lookup accepts the instance name as well as the class name.
    EXPECT_TRUE(desktopapplications::runningIcon(QStringLiteral("tamsel-icon-probe")).size() == QSize(48, 48));
    EXPECT_TRUE(desktopapplications::runningIcon(QStringLiteral("no-such-program")).isNull());
}

// The screen's look ahead (a pool thread) and the settings' access page (the
// main thread) ask for the display at the same moment: each connects.
TEST(X11Live, TheDisplayIsUsableFromSeveralThreadsAtOnce)
{
    if (!x11windows::displayUsable())
        GTEST_SKIP() << "no X display";
    std::atomic<int> usable{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&usable] {
            for (int i = 0; i < 10; ++i)
                usable += x11windows::displayUsable() ? 1 : 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads with ten calls each give 40 only if not one call fails.
    EXPECT_EQ(usable.load(), 40);
}

}  // namespace
