#pragma once

#include "base/Clock.h"

#include <QPointF>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <optional>

class VirtualAgentCursorView;

// The agent's pointer above all windows: a click-through tool window of
// 96 × 96 that glides to each point a desktop step targets and fades 12 s
// after the last one. Never shown in the unattended smoke run, nor where
// windows are not allowed (tests). Main thread only.
class DesktopCursorOverlay {
public:
    static DesktopCursorOverlay& shared();
    // Tests turn windows off for the whole process.
    static void setWindowsAllowed(bool allowed);

    DesktopCursorOverlay() = default;
    ~DesktopCursorOverlay();

    // point: screen coordinates, y downwards.
    void show(QPointF point, bool isAction, bool isStudioSmoke, bool allowWindowInTests = false);
    void hide();

    const std::optional<QPointF>& screenPoint() const { return m_point; }
    QWidget* panel() const { return m_panel; }

private:
    void scheduleFade();

    QPointer<QWidget> m_panel;
    VirtualAgentCursorView* m_view = nullptr;
    std::optional<QPointF> m_point;
    std::optional<Clock::TimerId> m_fade;
    QPointer<QPropertyAnimation> m_fading;
};
