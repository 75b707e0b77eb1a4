#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

// An installed application: an XDG desktop entry; its id is the desktop-file
// id without ".desktop".
struct InstalledApplication {
    QString id;
    QString name;        // the localized Name
    QString executable;  // the program of Exec
    QString wmClass;     // StartupWMClass
    QString path;        // the .desktop file
    bool shown = true;   // listed in menus (not NoDisplay or Hidden)
};

// A running application: the owner of at least one managed window.
struct RunningApplication {
    qint64 pid = 0;
    QString id;  // the matched desktop-file id; empty when none matches
    QString name;
    QString executable;  // basename of /proc/<pid>/exe

    bool operator==(const RunningApplication&) const = default;
};

namespace desktopapplications {

// Every desktop entry of the XDG data folders' "applications" folders; none,
// and no entry found, while desktopentryfolders::unreadable() names a file.
QList<InstalledApplication> installed();
std::optional<InstalledApplication> find(const QString& id);
// The owners of managed windows, in the window manager's order front to back.
QList<RunningApplication> running();
bool alive(qint64 pid);
// The window icon of the first running application that id names (its
// desktop-file id, application id, WM_CLASS or program), for one without a
// desktop entry; a null image when none runs or it has no icon.
QImage runningIcon(const QString& id);
// Starts the entry (no shell): the pid of the started process when known.
// Throws WorkspaceError with the system's reason when it cannot start, or
// naming the file gio would wait on or read too much of.
std::optional<qint64> launch(const QString& id);

}  // namespace desktopapplications
