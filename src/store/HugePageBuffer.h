#pragma once

#include <QByteArray>

namespace hugepagebuffer {

// Asks the kernel to back the untouched capacity of a large buffer with huge
// pages, so that filling tens of megabytes costs a few page faults instead of
// thousands. Advice only: nothing changes when the kernel declines. Call it
// right after the buffer is sized and before it is written.
void advise(QByteArray& buffer);

}  // namespace hugepagebuffer
