#pragma once

#include <QtGlobal>

#include <xcb/xcb.h>

// A connection to the X display (DISPLAY) for as long as this lives. An X
// server whose last client leaves resets itself, and the next program's
// connection waits for the reset (40-110 ms under Xvfb); a desktop always
// has clients (its window manager, its panels), so the programs a user
// starts never meet one. Held by the benches that start programs one after
// another on the display, so that no start waits for the one before to be
// cleaned away. Nothing without a display.
class DisplayHold {
public:
    DisplayHold()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }
    ~DisplayHold()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    DisplayHold(const DisplayHold&) = delete;
    DisplayHold& operator=(const DisplayHold&) = delete;

    bool held() const { return m_connection != nullptr; }

private:
    xcb_connection_t* m_connection = nullptr;
};
