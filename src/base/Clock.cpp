/*
 * Supplies the time and one-shot timers, either from the system or from a clock moved by hand. The
 * system clock runs ordinary delays on Qt timers and sleep-counting delays on kernel timer
 * descriptors watched by the event loop. Both kinds draw ids from one counter, so a single cancel
 * can look in both maps. The manual clock installs itself as the current one while it lives and
 * runs due callbacks inside advance.
 */
#include "base/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <unordered_map>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

class SystemClock : public Clock {
public:
    SystemClock() { m_elapsed.start(); }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 monotonicMs() const override { return m_elapsed.elapsed(); }

    TimerId schedule(qint64 ms, std::function<void()> fn) override
    {
        const TimerId id = m_nextId++;
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        m_timers.emplace(id, timer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
            // Forgotten before fn runs, so cancelling this id from inside fn does nothing.
            // Deletion is deferred because the timer is still emitting and its connection owns the
            // running lambda.
            m_timers.erase(id);
            timer->deleteLater();
            fn();
        });
        // QTimer is given an int here, so the delay is held between 0 and 2147483647 ms, about
        // 24.8 days.
        timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
        return id;
    }

    qint64 continuousMs() const override
    {
        timespec now{};
        clock_gettime(CLOCK_BOOTTIME, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    }

    // A timer file on CLOCK_BOOTTIME, read on the main thread when it expires.
    TimerId scheduleContinuous(qint64 ms, std::function<void()> fn) override
    {
        const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd < 0)
            return schedule(ms, std::move(fn));
        // A timerfd set to zero is disarmed and would not expire, so the shortest wait is 1 ms. A
        // wait of 1500 ms becomes 1 s and 500000000 ns.
        const qint64 due = std::max<qint64>(ms, 1);
        itimerspec spec{};
        spec.it_value.tv_sec = time_t(due / 1000);
        spec.it_value.tv_nsec = long(due % 1000) * 1'000'000;
        if (timerfd_settime(fd, 0, &spec, nullptr) != 0) {
            ::close(fd);
            return schedule(ms, std::move(fn));
        }
        const TimerId id = m_nextId++;
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
        m_files.emplace(id, notifier);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, id, fn = std::move(fn)] {
            auto it = m_files.find(id);
            if (it == m_files.end())
                return;
            // The descriptor is not read, so it would stay readable and signal again; releasing it
            // first makes this fire once.
            release(it->second);
            m_files.erase(it);
            fn();
        });
        return id;
    }

    void cancel(TimerId id) override
    {
        if (auto file = m_files.find(id); file != m_files.end()) {
            release(file->second);
            m_files.erase(file);
            return;
        }
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        if (it->second) {
            it->second->stop();
            it->second->deleteLater();
        }
        m_timers.erase(it);
    }

private:
    static void release(QSocketNotifier* notifier)
    {
        // Disabled before the close, so the event loop stops watching the number before the system
        // can hand it out again.
        notifier->setEnabled(false);
        ::close(int(notifier->socket()));
        notifier->deleteLater();
    }

    QElapsedTimer m_elapsed;
    TimerId m_nextId = 1;
    // The application object owns the timers and may delete them first; the entry then reads null,
    // which cancel checks.
    std::unordered_map<TimerId, QPointer<QTimer>> m_timers;
    std::unordered_map<TimerId, QSocketNotifier*> m_files;
};

Clock* g_current = nullptr;

}  // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

Clock& Clock::current()
{
    return g_current ? *g_current : system();
}

void Clock::install(Clock* clock)
{
    g_current = clock;
}

// Remembers the clock it replaces and puts it back on destruction, so nested manual clocks must
// end in reverse order of creation.
ManualClock::ManualClock(QDateTime start) : m_start(std::move(start)), m_previous(g_current)
{
    install(this);
}

ManualClock::~ManualClock()
{
    install(m_previous);
}

QDateTime ManualClock::now() const
{
    return m_start.addMSecs(m_elapsedMs);
}

Clock::TimerId ManualClock::schedule(qint64 ms, std::function<void()> fn)
{
    const TimerId id = m_nextId++;
    m_timers.emplace(std::make_pair(m_elapsedMs + std::max<qint64>(ms, 0), id), std::move(fn));
    return id;
}

void ManualClock::cancel(TimerId id)
{
    // The map is sorted by due time before id, so finding an id takes a walk through it.
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.second == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_elapsedMs + std::max<qint64>(ms, 0);
    // Timers scheduled by a firing timer run too when they fall due in the window.
    while (!m_timers.empty() && m_timers.begin()->first.first <= target) {
        // Taken out before it is called, so the callback can schedule and cancel freely. Time
        // stands at the due moment meanwhile: advancing 50 from 100 runs a timer due at 120 with
        // the clock at 120, and a 20 ms timer it sets runs at 140, before time ends at 150.
        auto node = m_timers.extract(m_timers.begin());
        m_elapsedMs = node.key().first;
        node.mapped()();
    }
    m_elapsedMs = target;
}
