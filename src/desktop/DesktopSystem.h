#pragma once

#include "platform/DesktopApplications.h"
#include "platform/X11Windows.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <optional>

// What the desktop tools read and do of the session beside the accessibility
// trees: applications, managed windows and their pixels.
class DesktopSystem {
public:
    virtual ~DesktopSystem() = default;

    // Running applications with a managed window, front to back.
    virtual QList<RunningApplication> running() = 0;
    // The owner of the front-most visible window.
    virtual std::optional<RunningApplication> frontmost() = 0;
    virtual bool alive(qint64 pid) = 0;
    virtual std::optional<InstalledApplication> installed(const QString& id) = 0;
    // Brings a running instance forward, else starts it; throws WorkspaceError.
    virtual QCoro::Task<RunningApplication> open(InstalledApplication app) = 0;
    // Managed windows, front to back.
    virtual QList<X11Window> windows() = 0;
    virtual QImage capture(quint32 window, QSize size) = 0;
    // A window's pixels read right though other windows cover it.
    virtual bool capturesCoveredWindows() = 0;
    // Asks the window manager to raise and focus window; false when the
    // request could not be delivered.
    virtual bool raise(quint32 window) = 0;
    // Screen capture is possible now (never prompts).
    virtual bool screenAvailable() = 0;
    virtual qint64 ownPid() const = 0;
};

// The session's own: X11 window lists and capture, XDG desktop entries.
class LinuxDesktopSystem : public DesktopSystem {
public:
    static LinuxDesktopSystem& shared();

    QList<RunningApplication> running() override;
    std::optional<RunningApplication> frontmost() override;
    bool alive(qint64 pid) override;
    std::optional<InstalledApplication> installed(const QString& id) override;
    QCoro::Task<RunningApplication> open(InstalledApplication app) override;
    QList<X11Window> windows() override;
    QImage capture(quint32 window, QSize size) override;
    bool capturesCoveredWindows() override;
    bool raise(quint32 window) override;
    bool screenAvailable() override;
    qint64 ownPid() const override;
};
