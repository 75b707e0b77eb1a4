#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace parallelindexes {

// Runs work(i) for every i below count on up to threads threads, the calling
// one included (fewer when the system gives no more); returns when all are
// done. work must not throw.
template <typename Work>
void forEach(size_t count, int threads, Work work)
{
    std::atomic<size_t> next{0};
    auto drain = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    const size_t helpers = std::min(size_t(std::max(threads, 1) - 1), count > 0 ? count - 1 : 0);
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        try {
            pool.emplace_back(drain);
        } catch (...) {
            break;  // no more threads or memory: the ones started and this one do the work
        }
    }
    drain();
    for (std::thread& thread : pool)
        thread.join();
}

}  // namespace parallelindexes
