/*
 * Turns a window's registered arcs from one timer and an event filter on the window. The first arc
 * added installs the filter and starts the timer, and the last one removed undoes both. In
 * between, a step comes from the timer or from a repaint that something else asked for.
 */
#include "ui/reply/ActivityClock.h"

#include "ui/reply/ActivityArc.h"

#include <QEvent>
#include <QWidget>

ActivityClock::ActivityClock(QWidget* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("ActivityClock"));
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        step();
        // The repaint that step() asks for comes back through eventFilter, which would otherwise
        // take it for the window's own.
        m_ownRequest = true;
        m_timer.start(stepMs);
    });
}

ActivityClock* ActivityClock::of(QWidget* window)
{
    if (auto* clock = window->findChild<ActivityClock*>(QStringLiteral("ActivityClock"), Qt::FindDirectChildrenOnly))
        return clock;
    return new ActivityClock(window);
}

qreal ActivityClock::angleNow()
{
    static QElapsedTimer since = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    // 375 ms into a turn of 1500 gives 90 degrees.
    return 360.0 * qreal(since.elapsed() % turnMs) / turnMs;
}

void ActivityClock::add(ActivityArc* arc)
{
    if (m_arcs.contains(arc))
        return;
    m_arcs.append(arc);
    arc->setAngle(angleNow());
    if (m_arcs.size() == 1) {
        m_window->installEventFilter(this);
        m_sinceStep.start();
        m_ownRequest = false;
        m_timer.start(stepMs);
    }
}

void ActivityClock::remove(ActivityArc* arc)
{
    m_arcs.removeAll(arc);
    // Pointers to destroyed arcs read as null and would keep the list from becoming empty.
    m_arcs.removeAll(nullptr);
    if (m_arcs.isEmpty()) {
        m_timer.stop();
        m_window->removeEventFilter(this);
    }
}

void ActivityClock::step()
{
    const qreal angle = angleNow();
    for (const QPointer<ActivityArc>& arc : std::as_const(m_arcs))
        if (arc)
            arc->setAngle(angle);
    m_sinceStep.restart();
}

bool ActivityClock::eventFilter(QObject* watched, QEvent* event)
{
    // The arcs marked now are painted in the pass this request starts.
    if (watched == m_window && event->type() == QEvent::UpdateRequest) {
        if (m_ownRequest) {
            m_ownRequest = false;
        } else if (m_sinceStep.elapsed() >= rideGapMs) {
            step();
            // Restarting the single-shot timer puts off the clock's own step.
            m_timer.start(rideWaitMs);
        }
    }
    return false;
}
