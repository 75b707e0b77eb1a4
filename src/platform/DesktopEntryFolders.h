#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Gio opens the desktop entries and the lists of default applications under
// the XDG data and config folders by name, with a blocking open, and reads
// each whole: a FIFO or device there holds the caller, a huge file takes its
// memory. Whoever asks gio about applications looks here first.
namespace desktopentryfolders {

// A desktop entry or list of defaults larger than this is refused.
inline constexpr qint64 kEntryBound = 4 * 1024 * 1024;

// The first file gio would read there that is, at the end of its links, a
// FIFO, a device or a regular file past kEntryBound; nullopt when none is.
// A missing link target or a socket is no harm: gio's open fails at once.
std::optional<QString> unreadable();

// What the user reads when unreadable() named path.
QString problem(const QString& path);

}  // namespace desktopentryfolders
