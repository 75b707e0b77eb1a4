#pragma once

#include <QDateTime>
#include <functional>
#include <map>

// The source of time for everything that waits or stamps. Production code
// uses Clock::system(); tests install a ManualClock and advance it.
class Clock {
public:
    using TimerId = unsigned long long;

    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that never goes back.
    virtual qint64 monotonicMs() const = 0;
    // Calls fn once after ms milliseconds, on the main thread.
    virtual TimerId schedule(qint64 ms, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;
    // Milliseconds on a clock that also counts while the computer sleeps.
    virtual qint64 continuousMs() const { return monotonicMs(); }
    // Like schedule, timed on the continuous clock; cancel() stops it too.
    virtual TimerId scheduleContinuous(qint64 ms, std::function<void()> fn) { return schedule(ms, std::move(fn)); }

    // The clock in use; ManualClock replaces it while it lives.
    static Clock& current();
    static Clock& system();

protected:
    static void install(Clock* clock);
};

// A clock that only moves when told to. Timers fire in due order inside advance().
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override { return m_elapsedMs; }
    TimerId schedule(qint64 ms, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    void advance(qint64 ms);
    int pendingTimers() const { return int(m_timers.size()); }

private:
    QDateTime m_start;
    qint64 m_elapsedMs = 0;
    TimerId m_nextId = 1;
    // (due time, id) -> callback; ids keep equal due times in scheduling order.
    std::map<std::pair<qint64, TimerId>, std::function<void()>> m_timers;
    Clock* m_previous = nullptr;
};
