#include "platform/FreedMemory.h"

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#include <QThreadPool>

#include <cstdint>
#include <functional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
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
    // Refused where another allocator stands in for the C library's (a sanitizer's).
    const bool own = mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) == 1;
    // A thread's own heap gives its free end back only past these, and no
    // trim reaches it later: with a few dozen such heaps (the reader's, the
    // saver's, the pool's), a larger threshold or pad stays resident in each.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024);
    settled = own;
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

bool faultHeapAhead(std::size_t bytes)
{
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (!settled || bytes >= std::size_t(32) << 20)
        return false;
    char* room = static_cast<char*>(std::malloc(bytes));
    if (!room)
        return false;
    // Taken from the heap's end after the room, it keeps the freed room from
    // being trimmed; one taken from a free list elsewhere would not.
    void* keep = std::malloc(std::size_t(64) << 10);
    if (!std::greater<const void*>()(keep, room)) {
        std::free(keep);
        std::free(room);
        return false;
    }
    std::free(room);
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // The first page holds the free block's header, written already.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(room) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(room) + bytes) & ~(page - 1);
    if (end <= begin)
        return true;
    // The pages are faulted in as if written, but nothing is written: what the
    // heap hands out meanwhile keeps its contents.
    QThreadPool::globalInstance()->start([begin, end] {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    });
    return true;
#else
    (void)bytes;
    return false;
#endif
}

}  // namespace freedmemory
