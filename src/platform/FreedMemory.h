#pragma once

// The C library keeps memory that was freed in its heaps for later use. After
// a burst of short-lived allocations (reading the history, the start-up save)
// that memory is handed back to the system, so the process stays small.
namespace freedmemory {

// Returns the free pages of every heap to the system; a no-op where the C
// library has no such call.
void giveBack();

}  // namespace freedmemory
