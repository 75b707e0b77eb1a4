#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class ActivityArc;
class QWidget;

// The clock of the activity arcs shown in one window. They turn together,
// one repaint for all; while the window repaints for other reasons (a reply
// streaming in), they step with those repaints instead of adding passes of
// their own, and their own steps resume when the window goes quiet.
class ActivityClock : public QObject {
    Q_OBJECT

public:
    static constexpr int stepMs = 40;      // between the arcs' own steps
    static constexpr int rideWaitMs = 80;  // for another repaint, after stepping with one
    static constexpr int rideGapMs = 20;   // the least time between two steps
    static constexpr int turnMs = 1500;

    // The window's clock, made on first use.
    static ActivityClock* of(QWidget* window);
    // The arcs' angle at this moment, in degrees.
    static qreal angleNow();

    void add(ActivityArc* arc);
    void remove(ActivityArc* arc);
    int arcs() const { return int(m_arcs.size()); }
    // Milliseconds to the next step of the clock's own; -1 when stopped.
    int nextStepIn() const { return m_timer.isActive() ? m_timer.remainingTime() : -1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ActivityClock(QWidget* window);
    void step();

    QWidget* m_window;
    QList<QPointer<ActivityArc>> m_arcs;
    QTimer m_timer;
    QElapsedTimer m_sinceStep;
    bool m_ownRequest = false;  // the pending repaint is the arcs' own step
};
