#pragma once

class QThreadPool;

namespace keptpool {

// A pool of at most threads threads kept for the whole process: its threads,
// once made, wait without a timeout, so none wakes while the program is torn
// down. Made once by each caller and never deleted.
QThreadPool* make(int threads);

}  // namespace keptpool
