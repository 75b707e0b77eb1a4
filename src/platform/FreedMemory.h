#pragma once

#include <cstddef>

// The C library keeps memory that was freed in its heaps for later use. After
// a burst of short-lived allocations (reading the history, the start-up save)
// that memory is handed back to the system, so the process stays small.
namespace freedmemory {

// Returns the free pages of every heap to the system; a no-op where the C
// library has no such call.
void giveBack();

// Sets the C library's heap thresholds once, at the start of the process:
// blocks up to 32 MB come from the heaps (where its adaptive threshold ends
// up anyway), and a heap's free end goes back to the system once it passes
// 128 kB, keeping 16 kB. Left adaptive, the heaps of short-lived threads keep
// freed ends of tens of MB that giveBack cannot reach.
void settleThresholds();

// Lets this thread's heap grow to bytes in one step, for a thread about to
// allocate about that much: grown page by page, each step is a call that
// stops every thread's page faults. What it does not use is not resident.
// Only once the thresholds are settled, and for less than 32 MB.
void growHeapAhead(std::size_t bytes);

// Grows the main heap by bytes at once and has a pool thread fault its pages
// in, so the first allocations of the process's start (the toolkit's, the
// window's) find them ready instead of faulting each on the main thread. The
// room is left free below a small block kept for good, where the heap's end
// would trim it. Only once the thresholds are settled, and for less than
// 32 MB; false when nothing was set up (no such heap, or no room).
bool faultHeapAhead(std::size_t bytes);

}  // namespace freedmemory
