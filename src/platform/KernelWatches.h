#pragma once

#include <QSet>
#include <QtGlobal>

#include <cstdint>
#include <optional>

// One inotify instance and the watches it holds, each counted against one
// budget for the whole process as it is added and given back as it is
// removed (or with the instance). The budget is a share of what the user's
// account may watch, with an absolute cap, so the user's other programs keep
// the rest; the toolchains may take only part of it, so the projects' scans
// are served whatever a large toolchain asks. A watch the budget or the
// kernel refuses is not taken: whoever asked does without it.
class KernelWatches {
public:
    enum class Pool { projects, toolchains };

    struct Budget {
        qint64 total = 0;       // every watch the process holds
        qint64 toolchains = 0;  // of which the toolchains' at most
    };

    KernelWatches() = default;  // holds no instance
    explicit KernelWatches(Pool pool);
    KernelWatches(KernelWatches&& other) noexcept;
    KernelWatches& operator=(KernelWatches&& other) noexcept;
    KernelWatches(const KernelWatches&) = delete;
    KernelWatches& operator=(const KernelWatches&) = delete;
    ~KernelWatches();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Watches the folder open as folder; its watch descriptor (the same one again for a folder already
    // watched), or -1 when the budget has no room left or the kernel refuses.
    int add(int folder, uint32_t mask);
    // The watch removed, or reported gone by the kernel (IN_IGNORED), and given back.
    void remove(int wd);
    void ignored(int wd);
    qsizetype count() const { return m_watched.size(); }
    // Whether a watch was refused for want of room: by the budget, or by the kernel once the account's
    // allowance is used up.
    bool refused() const { return m_refused; }

    // The budget: a share of the account's allowance read once, unless set.
    static Budget budget();
    // The watches the process holds now, in all or in one pool, and those a pool may still take.
    static qint64 taken();
    static qint64 taken(Pool pool);
    static qint64 room(Pool pool);
    // Tests: the budget in place of the account's share; nullopt for the share again.
    static void setBudget(std::optional<Budget> budget);

private:
    void close();

    int m_fd = -1;
    Pool m_pool = Pool::projects;
    QSet<int> m_watched;
    bool m_refused = false;
};
