#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

// A managed top-level window of the X display.
struct X11Window {
    quint32 id = 0;
    qint64 pid = 0;  // _NET_WM_PID; 0 when unknown
    QString title;
    QRect frame;          // the client area in root coordinates
    bool normal = true;   // an ordinary application window (no dock, desktop or panel)
    bool hidden = false;  // minimised
    QString instance;     // WM_CLASS
    QString windowClass;
    QString applicationId;  // _GTK_APPLICATION_ID
};

// The X display's window manager lists and single-window capture, over xcb.
namespace x11windows {

// True when a Wayland session runs: other applications' windows cannot be read.
bool waylandSession();
// An X display answers.
bool displayUsable();
// The managed windows, front to back; empty when there is no display.
QList<X11Window> stacking();
// Asks the window manager to raise and focus window; false when the request
// could not be delivered.
bool activate(quint32 window);
// A compositing manager runs: a covered window's pixels can still be read.
// Without one, the covered parts of a window read as what covers them.
bool compositing();
// The window's pixels scaled to size; a null image when it cannot be read.
QImage capture(quint32 window, QSize size);
// The window's own icon (_NET_WM_ICON): the smallest one at least preferred
// pixels wide, else the largest; a null image when it has none.
QImage icon(quint32 window, int preferred = 64);

}  // namespace x11windows
