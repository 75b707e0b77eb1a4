#pragma once

#include "store/HistoryLoader.h"

#include <QString>
#include <memory>

// Reads the history file on a thread of its own from the first moments of the
// process, so the toolkit's start and the window's construction overlap it.
namespace historypreload {

// Starts reading path; main thread, before the application object exists.
// A second call while one read is held does nothing.
void start(const QString& path);

// The read started for path, once it is done (waits for it, decoding beside
// it; call it off the main thread); nullptr when none was started for this
// path. The read is handed out once: a later call reads afresh.
std::shared_ptr<HistoryLoad> take(const QString& path);

}  // namespace historypreload
