#include "platform/FreedMemory.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Whether this kernel faults pages in on request (Linux 5.14 and later).
bool kernelPopulates()
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool populates = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
    munmap(probe, page);
    return populates;
}

long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Filled {
    unsigned char* block;
    std::size_t size;
    unsigned char mark;
};

// Blocks of many sizes, each filled with a mark of its own.
std::vector<Filled> fill(std::size_t total, unsigned seed)
{
    std::vector<Filled> blocks;
    std::size_t taken = 0;
    for (unsigned i = 0; taken < total; ++i) {
        const std::size_t size = 16 + (i * 2654435761u + seed) % 4096;
        auto* block = static_cast<unsigned char*>(std::malloc(size));
        const auto mark = static_cast<unsigned char>(i * 31 + seed);
        std::memset(block, mark, size);
        blocks.push_back({block, size, mark});
        taken += size;
    }
    return blocks;
}

std::size_t spoiled(const std::vector<Filled>& blocks)
{
    std::size_t count = 0;
    for (const Filled& filled : blocks) {
        for (std::size_t k = 0; k < filled.size; ++k) {
            if (filled.block[k] != filled.mark) {
                ++count;
                break;
            }
        }
    }
    return count;
}

void release(std::vector<Filled>& blocks)
{
    for (const Filled& filled : blocks)
        std::free(filled.block);
    blocks.clear();
}

}  // namespace

// What the heap hands out while the pool thread faults the room in keeps what
// was written to it, and what it hands out afterwards is resident already.
TEST(FreedMemory, HeapFaultedAheadKeepsContentsAndSparesTheFaults)
{
    if (!kernelPopulates())
        GTEST_SKIP() << "the kernel does not fault pages in on request";
    freedmemory::settleThresholds();
    if (!freedmemory::faultHeapAhead(std::size_t(8) << 20))
        GTEST_SKIP() << "not the C library's own heap (a sanitizer's allocator)";
    // Written at once, while the faulting may still run.
    std::vector<Filled> during = fill(std::size_t(4) << 20, 7);
    QThreadPool::globalInstance()->waitForDone(10000);
    EXPECT_EQ(spoiled(during), 0u);

    // Another 2 MB from the room: about 500 pages, written without faulting each.
    const long before = threadFaults();
    std::vector<Filled> after = fill(std::size_t(2) << 20, 11);
    const long faults = threadFaults() - before;
    EXPECT_EQ(spoiled(after), 0u);
    EXPECT_LT(faults, 64) << faults << " faults for 2 MB of a room faulted ahead";
    release(after);
    release(during);
}

// Larger than the heap takes, nothing is set up.
TEST(FreedMemory, HeapFaultedAheadRefusesWhatTheHeapDoesNotHold)
{
    freedmemory::settleThresholds();
    EXPECT_FALSE(freedmemory::faultHeapAhead(std::size_t(32) << 20));
}
