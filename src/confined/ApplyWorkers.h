#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A few threads beside a layer's walk (confined/LayerApply), each putting
// the files and links of one folder in place. Started as work comes, up to
// kThreads; at most kQueued pieces given and not yet done. Plain standard
// threads, lock and conditions, so every hand-over is one a race checker sees.
class ApplyWorkers {
public:
    static constexpr int kThreads = 4;
    static constexpr int kQueued = 16;  // folders given and not yet done, each holding two descriptors

    ApplyWorkers() = default;
    ApplyWorkers(const ApplyWorkers&) = delete;
    ApplyWorkers& operator=(const ApplyWorkers&) = delete;
    ~ApplyWorkers();

    // Gives run to the threads; false, and nothing run, while as many as they take are waiting or no thread
    // could be started.
    bool tryRun(std::function<void()> run);
    // Returns once all that was given to the threads is done.
    void wait();

private:
    void work();

    std::mutex m_lock;
    std::condition_variable m_given;  // work queued, or closing
    std::condition_variable m_done;   // nothing given is left
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    int m_pending = 0;  // given and not yet done
    int m_idle = 0;     // threads waiting for work
    bool m_closing = false;
};
