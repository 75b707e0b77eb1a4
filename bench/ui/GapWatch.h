#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// The main thread's longest wait between two ticks of a 5 ms timer.
class GapWatch {
public:
    GapWatch()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestEnd = now;
            }
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void restart()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    // The longest gap since restart, the one running now included.
    double longestMs() const { return std::max(endedMs(), runningMs()); }
    // The longest gap since restart that a tick has ended.
    double endedMs() const { return double(m_longest) / 1e6; }
    // The gap running now, since the last tick.
    double runningMs() const { return double(m_clock.nsecsElapsed() - m_last) / 1e6; }
    // How long ago the longest gap ended.
    double longestAgoMs() const { return double(m_clock.nsecsElapsed() - m_longestEnd) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
};
