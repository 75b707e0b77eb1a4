#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The user's Google Chrome (or Chromium) as a desktop program.
namespace chromeapp {

// The first of google-chrome, google-chrome-stable and chromium found on PATH.
std::optional<QString> program();

// The browser's name for the user: "Chromium" for a chromium program, else "Google Chrome".
QString name(const std::optional<QString>& program);

// Whether the browser of one of these profile folders (user data folders)
// runs now on this machine: the "host-pid" its SingletonLock names is this
// host and a live chrome or chromium process of this user. A browser of
// another profile does not count.
bool running(const QStringList& profiles);

// Starts program with arguments detached from the app, without a shell.
// Throws WorkspaceError with the launcher's reason when it cannot start.
void open(const QString& program, const QStringList& arguments);

// Asks the window manager to bring the topmost Chrome or Chromium window to
// the front (_NET_ACTIVE_WINDOW); false, with nothing done, when there is no
// X display or no such window.
bool raise();

}  // namespace chromeapp
