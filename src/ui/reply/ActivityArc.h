#pragma once

#include "ui/reply/ThinkingInk.h"

#include <QWidget>

// The small turning arc of work in progress (still with reduce motion).
class ActivityArc : public QWidget {
    Q_OBJECT

public:
    ActivityArc(const ThinkingInk& ink, int size, bool reduceMotion = false, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    ThinkingInk m_ink;
    bool m_reduceMotion;
    qreal m_angle = 0;
    int m_timer = 0;
};
