#pragma once

#include "store/History.h"

#include <QByteArray>

// historyjsonwriter::encode spread over several threads: the conversations
// and runs are written in chunks at the same time and the pieces joined in
// order, so the bytes are the same as one writer gives. Small histories are
// written on the calling thread alone.
namespace historyparallelwriter {

// threads: 0 for one per core.
QByteArray encode(const History& history, int threads = 0);

}  // namespace historyparallelwriter
