#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QString>
#include <functional>

// The "Git 未提交改动" chip's text made ahead of a send, while the chip is
// attached and the composer in use, and given at the send only while nothing
// it came from changed since it began: a TreeWatch over the folder (less the
// folders git ignores whole, as git lists them before and after), the work
// tree's folders above it, the repository's own folders and its refs, the
// user's ignore and attribute files by their identity, and the configuration
// listing as git gives it now. Anything else is made at the send, as it
// stands then. Main thread only.
namespace preparedgitdiff {

// How the text is made for a folder, now.
using Make = std::function<QCoro::Task<QString>(QString folder, CancellationToken cancellation)>;

// Starts making folder's text, unless one is being made or is kept unchanged.
void prepare(QString folder, Make make);

// The text made ahead when it is still what the work tree holds (waiting for one being made), else make's now.
QCoro::Task<QString> text(QString folder, Make make, CancellationToken cancellation = CancellationToken::none());

// What is kept and being made, dropped.
void clear();

// How many texts were made ahead and how many sends took one, in this process.
qint64 made();
qint64 taken();

}  // namespace preparedgitdiff
