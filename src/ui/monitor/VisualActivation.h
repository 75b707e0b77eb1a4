#pragma once

#include "trace/OperationVisualSnapshot.h"

#include <functional>

// Brings a snapshot's application forward: the in-app browser pane for page
// snapshots, Chrome's window (started when none is open), or the installed
// desktop entry whose id the snapshot holds, checked first; an id that is
// malformed or names no installed entry does nothing.
namespace visualactivation {

void activate(const OperationVisualSnapshot& snapshot, const std::function<void()>& showBrowserPane);

}  // namespace visualactivation
