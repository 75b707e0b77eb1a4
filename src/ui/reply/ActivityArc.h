#pragma once

#include "ui/reply/ThinkingInk.h"

#include <QPointer>
#include <QWidget>

class ActivityClock;

// The small turning arc of work in progress (still with reduce motion). The
// arcs of a window turn on its ActivityClock while shown.
class ActivityArc : public QWidget {
    Q_OBJECT

public:
    ActivityArc(const ThinkingInk& ink, int size, bool reduceMotion = false, QWidget* parent = nullptr);
    ~ActivityArc() override;

    qreal angle() const { return m_angle; }
    void setAngle(qreal angle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void leaveClock();

    ThinkingInk m_ink;
    bool m_reduceMotion;
    qreal m_angle = 0;
    QPointer<ActivityClock> m_clock;
};
