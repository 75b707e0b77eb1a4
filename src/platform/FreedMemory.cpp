#include "platform/FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace freedmemory {

void giveBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void settleThresholds()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // A thread's own heap gives its free end back only past these, and no
    // trim reaches it later: with a few dozen such heaps (the reader's, the
    // saver's, the pool's), a larger threshold or pad stays resident in each.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024);
#endif
}

}  // namespace freedmemory
