/*
 * Passes the whole 2 MiB pages inside a buffer of at least 8 MiB to madvise.
 */
#include "store/HugePageBuffer.h"

#include <cstdint>
#include <sys/mman.h>

namespace hugepagebuffer {

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
}

void advise(QByteArray& buffer)
{
#ifdef MADV_HUGEPAGE
    if (buffer.capacity() < qsizetype(4 * kHugePage))
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t end = begin + std::uintptr_t(buffer.capacity());
    // The start rounds up and the end down, so memory outside the buffer is not advised: 5 to 13.5
    // MiB becomes 6 to 12 MiB.
    const std::uintptr_t from = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = end & ~(kHugePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(buffer);
#endif
}

}  // namespace hugepagebuffer
