/*
 * Collects the undecoded operations of a loaded history and later works through them on several
 * threads. The Pending objects are shared with the runs, so what finish() does to them is seen
 * there too. finish() ends by emptying the list and letting go of the source and the file, which
 * is why it is good for one call.
 */
#include "store/DeferredOperations.h"

#include <algorithm>
#include <atomic>
#include <thread>

std::shared_ptr<DeferredOperations> DeferredOperations::of(const History& history,
                                                          std::shared_ptr<const runoperations::Source> source,
                                                          std::shared_ptr<const KeptHistoryFile> file)
{
    auto deferred = std::make_shared<DeferredOperations>();
    for (const Run& run : history.runs) {
        if (const auto& pending = run.operations.pending()) {
            {
                // The run already holds this part, so its file is set under the part's own lock.
                std::lock_guard guard(pending->where);
                pending->file = file;
            }
            deferred->m_pending.push_back(pending);
        }
    }
    if (deferred->m_pending.empty())
        return nullptr;
    deferred->m_source = std::move(source);
    deferred->m_file = std::move(file);
    return deferred;
}

bool DeferredOperations::finish(int threads)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> whole{true};
    const bool held = m_file != nullptr;
    auto work = [&] {
        // The atomic counter gives each index to exactly one thread. A failure clears whole but
        // does not stop the loop, so the other parts are still handled.
        for (size_t i = next++; i < m_pending.size(); i = next++) {
            if (!(held ? runoperations::check(*m_pending[i]) : runoperations::decode(*m_pending[i])))
                whole = false;
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread counts as one: threads = 4 with 10 parts starts 3 helpers, with 2 parts
    // just 1.
    for (int i = 1; i < std::min<qsizetype>(threads, count()); ++i) {
        try {
            helpers.emplace_back(work);
        } catch (...) {
            break;  // the ones started and this one do the work
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    // Asked after the joins, so a change to the file during the checks still counts.
    const bool unchanged = !m_file || m_file->unchanged();
    if (whole && unchanged) {
        for (const auto& pending : m_pending)
            runoperations::keepInFile(*pending);
    }
    // The file's bytes go with the last holder of its pending parts.
    m_pending.clear();
    m_file.reset();
    m_source.reset();
    return whole && unchanged;
}
