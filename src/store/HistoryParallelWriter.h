#pragma once

#include "store/History.h"
#include "store/HistoryJsonWriter.h"

#include <QByteArray>
#include <exception>

// historyjsonwriter::encode spread over several threads: the conversations
// and runs are written in chunks at the same time and the pieces joined in
// order, so the bytes are the same as one writer gives. Small histories are
// written on the calling thread alone.
namespace historyparallelwriter {

// threads: 0 for one per core.
QByteArray encode(const History& history, int threads = 0);

// The same bytes handed to sink in order while later chunks are still being
// written, so that a save writes the file as the encoding goes. The chunks
// are written by threads of their own, and by the calling thread when the
// one it needs next is not ready; sink runs on the calling thread.
// Throws ChunkFailed when a chunk could not be written (out of memory), after
// some bytes may have gone to sink; anything sink throws is passed on.
// A chunk holds records up to about chunkBytes (0: the default), written
// into a few buffers that are reused from chunk to chunk.
struct ChunkFailed : std::exception {
    const char* what() const noexcept override { return "a chunk of the history could not be written"; }
};
void encodeTo(const History& history, const historyjsonwriter::Sink& sink, int threads = 0, qsizetype chunkBytes = 0);

}  // namespace historyparallelwriter
