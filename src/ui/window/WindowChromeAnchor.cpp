/*
 * Listens to the main window's events and, on the next turn of the event loop, checks its opening
 * frame against the legacy default. m_scheduled folds waiting requests into one,
 * m_checkedOpeningFrame ends the check for this object, and a stored flag ends it for later
 * launches.
 */
#include "ui/window/WindowChromeAnchor.h"

#include "platform/UserDefaults.h"
#include "ui/navigation/MainWindowSize.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

WindowChromeAnchor::WindowChromeAnchor(QWidget* window, UserDefaults& defaults)
    : QObject(window), m_window(window), m_defaults(defaults)
{
    window->installEventFilter(this);
}

bool WindowChromeAnchor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::WindowStateChange:
            scheduleLayout();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowChromeAnchor::scheduleLayout()
{
    if (m_scheduled || !m_window)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        migrateStudioFrame();
        // The window manager draws and places the window buttons on Linux.
    });
}

void WindowChromeAnchor::migrateStudioFrame()
{
    // A window not yet visible, or without a screen, leaves the check open, so a later event tries
    // again.
    if (m_checkedOpeningFrame || !m_window || !m_window->isVisible() || !m_window->screen())
        return;
    // Set before the resize below, whose event schedules another pass that has to stop at the test
    // above.
    m_checkedOpeningFrame = true;
    if (m_defaults.boolean(migratedKey).value_or(false))
        return;
    // Stored before the test for a maximised window, so one that opens maximised keeps its frame
    // and is not looked at again.
    m_defaults.setValue(migratedKey, true);
    m_defaults.sync();
    if (m_window->isFullScreen() || m_window->isMaximized())
        return;
    const QRectF visible = m_window->screen()->availableGeometry();
    // The size compared is the one set: the content's, without the window manager's frame.
    if (const auto frame = MainWindowSize::replacingLegacyDefault(QRectF(m_window->geometry()), visible)) {
        m_window->resize(frame->size());
        m_window->move(frame->topLeft());
    }
}
