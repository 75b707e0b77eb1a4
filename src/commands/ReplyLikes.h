#pragma once

#include <QUuid>

class Workspace;

namespace replylikes {

// Flips the like of a reply in the selected conversation (absent counts as
// not liked; afterwards the mark is always present). User messages and
// other conversations' replies are left alone. True when it changed the
// history; the caller saves.
bool toggle(Workspace& workspace, const QUuid& message);

}  // namespace replylikes
