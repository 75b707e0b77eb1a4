/*
 * Each watch is booked in counters shared by the whole process before the kernel is asked for it,
 * and the booking is undone when the kernel refuses or returns a descriptor already held. An
 * instance keeps its descriptors in a set, whose size is what it owes the counters when it closes;
 * a move hands both over. The limits come from /proc once, unless setBudget() put others in their
 * place. One mutex guards the counters, while an instance's own members have no lock.
 */
#include "platform/KernelWatches.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace {

// Of what the account may watch, the process takes at most three eighths and never more than the cap; of
// that, the projects keep a reserve no toolchain may take.
constexpr qint64 kShareEighths = 3;
// The cap takes over from an allowance of 87382 watches, three eighths of which round down to
// 32768.
constexpr qint64 kMostTotal = 32768;
constexpr qint64 kProjectsReserve = 8192;

// Both counters and the override change only under lock, so a check and the booking that follows
// it are one step.
struct Counts {
    std::mutex lock;
    std::optional<KernelWatches::Budget> set;
    qint64 projects = 0;
    qint64 toolchains = 0;
};

Counts& counts()
{
    static Counts* shared = new Counts;  // left to the end of the process: watches may still go then
    return *shared;
}

// -1 stands for a file that is missing, unreadable or not a plain number, so that a real limit of
// 0 stays distinct.
qint64 readLimit(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 value = file.read(32).trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

// What the account may watch: the kernel's limit, and its user namespace's when lower.
qint64 allowance()
{
    qint64 out = -1;
    for (const char* path : {"/proc/sys/fs/inotify/max_user_watches", "/proc/sys/user/max_inotify_watches"}) {
        const qint64 limit = readLimit(QString::fromLatin1(path));
        if (limit >= 0)
            out = out < 0 ? limit : std::min(out, limit);
    }
    // With neither limit readable the allowance is 0, and add() then refuses every watch unless a
    // budget is set.
    return std::max<qint64>(out, 0);
}

KernelWatches::Budget shareOfAllowance()
{
    static const KernelWatches::Budget share = [] {
        const qint64 total = std::min(allowance() * kShareEighths / 8, kMostTotal);
        // The reserve is never more than half of a small total. An allowance of 65536 gives 24576
        // in all and 16384 for toolchains; one of 8192 gives 3072 and 1536.
        return KernelWatches::Budget{total, total - std::min(total / 2, kProjectsReserve)};
    }();
    return share;
}

// The caller holds state.lock, since setBudget() may replace the override from another thread.
KernelWatches::Budget budgetLocked(const Counts& state)
{
    return state.set ? *state.set : shareOfAllowance();
}

bool take(KernelWatches::Pool pool)
{
    Counts& state = counts();
    const std::lock_guard guard(state.lock);
    const KernelWatches::Budget budget = budgetLocked(state);
    // Not a test for equality: setBudget() may put the total below what is already held.
    if (state.projects + state.toolchains >= budget.total)
        return false;
    if (pool == KernelWatches::Pool::toolchains) {
        if (state.toolchains >= budget.toolchains)
            return false;
        ++state.toolchains;
    } else {
        ++state.projects;
    }
    return true;
}

void giveBack(KernelWatches::Pool pool, qint64 watches)
{
    Counts& state = counts();
    const std::lock_guard guard(state.lock);
    (pool == KernelWatches::Pool::toolchains ? state.toolchains : state.projects) -= watches;
}

}  // namespace

// When the kernel gives no instance m_fd is -1, and add() fails before it books anything.
KernelWatches::KernelWatches(Pool pool) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_pool(pool) {}

// The bookings move with the set, so the counters stay as they are and the emptied source gives
// nothing back.
KernelWatches::KernelWatches(KernelWatches&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_pool(other.m_pool),
      m_watched(std::exchange(other.m_watched, {})),
      m_refused(std::exchange(other.m_refused, false))
{
}

KernelWatches& KernelWatches::operator=(KernelWatches&& other) noexcept
{
    if (this != &other) {
        // Must come before m_pool changes, as the old watches go back to the pool they were taken
        // from.
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_pool = other.m_pool;
        m_watched = std::exchange(other.m_watched, {});
        m_refused = std::exchange(other.m_refused, false);
    }
    return *this;
}

KernelWatches::~KernelWatches()
{
    close();
}

void KernelWatches::close()
{
    // Closing the instance ends all its watches at once.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    giveBack(m_pool, m_watched.size());
    m_watched.clear();
}

int KernelWatches::add(int folder, uint32_t mask)
{
    if (m_fd < 0)
        return -1;
    // Booked ahead of the kernel call, so two threads can't both take the last place.
    if (!take(m_pool)) {
        m_refused = true;
        return -1;
    }
    // Naming the folder by its open descriptor keeps the watch on that folder even if its path is
    // renamed or replaced meanwhile.
    const int wd = ::inotify_add_watch(m_fd, ("/proc/self/fd/" + QByteArray::number(folder)).constData(), mask);
    const int error = errno;
    // The kernel returns the same descriptor for a folder this instance already watches; keeping
    // the second booking would count one watch twice.
    if (wd < 0 || m_watched.contains(wd))
        giveBack(m_pool, 1);
    if (wd < 0) {
        // ENOSPC is inotify's answer when the account's watches are used up; other errors leave
        // the flag as it was.
        m_refused = m_refused || error == ENOSPC;
        errno = error;
        return -1;
    }
    m_watched.insert(wd);
    return wd;
}

void KernelWatches::remove(int wd)
{
    // The kernel still reports IN_IGNORED after this removal; ignored() then finds no entry and
    // doesn't give the watch back twice.
    if (m_watched.remove(wd)) {
        ::inotify_rm_watch(m_fd, wd);
        giveBack(m_pool, 1);
    }
}

void KernelWatches::ignored(int wd)
{
    if (m_watched.remove(wd))
        giveBack(m_pool, 1);
}

KernelWatches::Budget KernelWatches::budget()
{
    Counts& state = counts();
    const std::lock_guard guard(state.lock);
    return budgetLocked(state);
}

qint64 KernelWatches::taken()
{
    Counts& state = counts();
    const std::lock_guard guard(state.lock);
    return state.projects + state.toolchains;
}

qint64 KernelWatches::taken(Pool pool)
{
    Counts& state = counts();
    const std::lock_guard guard(state.lock);
    return pool == Pool::toolchains ? state.toolchains : state.projects;
}

qint64 KernelWatches::room(Pool pool)
{
    Counts& state = counts();
    const std::lock_guard guard(state.lock);
    const Budget budget = budgetLocked(state);
    const qint64 left = budget.total - state.projects - state.toolchains;
    // With a total of 100, 60 of it for toolchains, and 70 project and 10 toolchain watches held,
    // toolchains may take min(20, 50) = 20 more. The floor of 0 covers a budget set below what is
    // held.
    return std::max<qint64>(0, pool == Pool::toolchains ? std::min(left, budget.toolchains - state.toolchains) : left);
}

// Watches already held stay; the new budget only decides about later ones.
void KernelWatches::setBudget(std::optional<Budget> budget)
{
    Counts& state = counts();
    const std::lock_guard guard(state.lock);
    state.set = budget;
}
