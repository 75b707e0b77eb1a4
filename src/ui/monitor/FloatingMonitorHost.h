#pragma once

#include "monitor/VisualActivityActions.h"
#include "trace/LiveVisualMonitor.h"
#include "ui/monitor/FloatingVisualMonitorView.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QWidget;

// Places the floating monitor over the chat area: 8 from the top and 14 from
// the trailing edge, a fresh view for each run, faded in and out (at once
// under reduced motion). Main thread only.
class FloatingMonitorHost : public QObject {
public:
    FloatingMonitorHost(QWidget* area, VisualActivityActions actions, std::function<void()> close);

    // What to show now: the monitor of the selected conversation's run, and
    // whether that run is live. Nothing is redrawn when both are unchanged.
    void apply(const std::optional<LiveVisualMonitor>& monitor, bool live);
    // The area changed size.
    void relayout();

    FloatingVisualMonitorView* view() const { return m_view; }

private:
    void fade(FloatingVisualMonitorView* view, bool in);

    QWidget* m_area;
    VisualActivityActions m_actions;
    std::function<void()> m_close;
    QPointer<FloatingVisualMonitorView> m_view;
};
