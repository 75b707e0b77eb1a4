#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <optional>

// The agent's drawn pointer: a dark arrow with a white outline and a blue
// dot, a breathing halo, and a press pulse when an action starts. Drawn in
// a square of 3.4 × size, the arrow's tip at the centre.
class VirtualAgentCursorView : public QWidget {
public:
    VirtualAgentCursorView(double size, bool live, bool pulse, QWidget* parent = nullptr);

    // Starts a new press pulse.
    void pulse();
    bool animating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    bool m_live;
    QElapsedTimer m_clock;
    std::optional<qint64> m_pressedAt;  // ms on m_clock
    QTimer m_timer;
};
