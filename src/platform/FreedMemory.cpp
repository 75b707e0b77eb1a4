#include "platform/FreedMemory.h"

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace freedmemory {

#if defined(__GLIBC__)
namespace {

// Whether blocks up to 32 MB come from the heaps (settleThresholds).
std::atomic<bool> settled{false};

}  // namespace
#endif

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
    settled = true;
#endif
}

void growHeapAhead(std::size_t bytes)
{
#if defined(__GLIBC__)
    // Left adaptive, such a block is mapped apart and raises the threshold for good.
    if (!settled || bytes >= std::size_t(32) << 20)
        return;
    // Kept from being optimised away; freed at once, the heap keeps its room
    // (handed back untouched) and grows into it later without the call.
    thread_local void* volatile block;
    block = std::malloc(bytes);
    std::free(block);
#else
    (void)bytes;
#endif
}

}  // namespace freedmemory
