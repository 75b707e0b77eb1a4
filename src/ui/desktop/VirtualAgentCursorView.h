#pragma once

#include "base/Clock.h"

#include <QWidget>
#include <optional>

// The agent's drawn pointer: a dark arrow with a white outline and a blue
// dot, a breathing halo, and a press pulse when an action starts. Drawn in
// a square of 3.4 × size, the arrow's tip at the centre. The halo breathes
// (at most 30 frames a second, on the app's clock) only while live, visible
// and motion is not reduced.
class VirtualAgentCursorView : public QWidget {
public:
    VirtualAgentCursorView(double size, bool live, bool pulse, QWidget* parent = nullptr);
    ~VirtualAgentCursorView() override;

    // Starts a new press pulse.
    void pulse();
    bool animating() const { return m_tick.has_value(); }
    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startTicking();
    void stopTicking();
    qint64 elapsedMs() const;

    double m_size;
    bool m_live;
    bool m_motion;
    qint64 m_startedMs;
    std::optional<qint64> m_pressedAt;  // ms since m_startedMs
    std::optional<Clock::TimerId> m_tick;
    int m_paints = 0;
};
