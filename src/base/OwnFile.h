#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The files the app keeps for itself (its settings, history, automation and
// library lists): read only when a regular file, without blocking and within
// a bound; anything else left as it is and named for the user.
namespace ownfile {

struct Read {
    enum class Outcome { missing, loaded, notRegular, tooLarge, failed };
    Outcome outcome = Outcome::missing;
    QByteArray bytes;
    // errno of a failed open or read.
    int error = 0;
    // What is there (at the end of its links) is a device, FIFO or socket.
    bool special = false;

    bool refused() const { return outcome != Outcome::missing && outcome != Outcome::loaded; }
};

// Reads path whole when it is, or links to, a regular file of at most bound
// bytes. A FIFO or device is never opened; the open is non-blocking, so a
// file replaced by one meanwhile is refused at its fstat, not waited on.
Read read(const QString& path, qsizetype bound);

// The descriptor of path opened for reading (O_NONBLOCK, then blocking again)
// when it is, or links to, a regular file; -1 with outcome and error set otherwise.
int open(const QString& path, Read& read);

// What the user reads of a refused read of path (named by label).
QString problem(const QString& label, const QString& path, const Read& read);

// Moves a refused file aside under "<path>.unreadable-<time>" when it is the
// app's own: a regular file at path itself, not a link and never a device or
// FIFO. Returns the name it now has; nullopt when it was left where it is.
std::optional<QString> keepAside(const QString& path, const QDateTime& now);

// Whether a save may land at path: nothing is there, a regular file is, or a
// link (chain) leads to one. The path a save writes through a link to.
std::optional<QString> saveTarget(const QString& path);

}  // namespace ownfile
