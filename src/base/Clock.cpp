#include "base/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <unordered_map>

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
            m_timers.erase(id);
            timer->deleteLater();
            fn();
        });
        timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
        return id;
    }

    void cancel(TimerId id) override
    {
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
    QElapsedTimer m_elapsed;
    TimerId m_nextId = 1;
    std::unordered_map<TimerId, QPointer<QTimer>> m_timers;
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
        auto node = m_timers.extract(m_timers.begin());
        m_elapsedMs = node.key().first;
        node.mapped()();
    }
    m_elapsedMs = target;
}
