#include "desktop/DesktopSystem.h"

#include <QCoreApplication>

LinuxDesktopSystem& LinuxDesktopSystem::shared()
{
    static LinuxDesktopSystem system;
    return system;
}

QList<RunningApplication> LinuxDesktopSystem::running()
{
    return desktopapplications::running();
}

std::optional<RunningApplication> LinuxDesktopSystem::frontmost()
{
    const QList<X11Window> list = x11windows::stacking();
    for (const X11Window& window : list) {
        if (!window.normal || window.hidden || window.pid <= 0)
            continue;
        for (const RunningApplication& app : desktopapplications::running())
            if (app.pid == window.pid)
                return app;
        return std::nullopt;
    }
    return std::nullopt;
}

bool LinuxDesktopSystem::alive(qint64 pid)
{
    return desktopapplications::alive(pid);
}

std::optional<InstalledApplication> LinuxDesktopSystem::installed(const QString& id)
{
    return desktopapplications::find(id);
}

QCoro::Task<RunningApplication> LinuxDesktopSystem::open(InstalledApplication app)
{
    for (const RunningApplication& running : desktopapplications::running()) {
        if (running.id != app.id)
            continue;
        for (const X11Window& window : x11windows::stacking())
            if (window.pid == running.pid && window.normal) {
                x11windows::activate(window.id);
                break;
            }
        co_return running;
    }
    RunningApplication started;
    started.id = app.id;
    started.name = app.name;
    started.executable = app.executable;
    started.pid = desktopapplications::launch(app.id).value_or(0);
    co_return started;
}

QList<X11Window> LinuxDesktopSystem::windows()
{
    return x11windows::stacking();
}

QImage LinuxDesktopSystem::capture(quint32 window, QSize size)
{
    return x11windows::capture(window, size);
}

bool LinuxDesktopSystem::capturesCoveredWindows()
{
    return x11windows::compositing();
}

bool LinuxDesktopSystem::raise(quint32 window)
{
    return x11windows::activate(window);
}

bool LinuxDesktopSystem::screenAvailable()
{
    return !x11windows::waylandSession() && x11windows::displayUsable();
}

qint64 LinuxDesktopSystem::ownPid() const
{
    return QCoreApplication::applicationPid();
}
