/*
 * Keeps at most one current monitor view over the area widget and swaps it when the run changes.
 * apply() updates the view in place while the run id stays the same; otherwise it fades the old
 * view out, to delete itself, and fades a new one in. Both may be on screen during the swap, but
 * only the new one is reachable through m_view.
 */
#include "ui/monitor/FloatingMonitorHost.h"

#include "platform/ReduceMotion.h"
#include "ui/monitor/FloatingVisualMonitorView.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace {

constexpr int fadeMs = 180;

QRect areaOf(const QWidget* widget)
{
    // An 800 by 600 widget gives (0, 8, 786, 592); the clamps keep a tiny widget from giving a
    // negative size.
    return QRect(0, 8, std::max(0, widget->width() - 14), std::max(0, widget->height() - 8));
}

}  // namespace

FloatingMonitorHost::FloatingMonitorHost(QWidget* area, VisualActivityActions actions, std::function<void()> close)
    : QObject(area), m_area(area), m_actions(std::move(actions)), m_close(std::move(close))
{
}

void FloatingMonitorHost::apply(const std::optional<LiveVisualMonitor>& monitor, bool live)
{
    if (m_view && monitor && m_view->monitor().runID == monitor->runID) {
        m_view->setInput(*monitor, live);
        return;
    }
    if (m_view) {
        FloatingVisualMonitorView* old = m_view;
        // Cleared before the fade, so later calls cannot update or move a view that is on its way
        // out.
        m_view = nullptr;
        fade(old, false);
    }
    if (!monitor)
        return;
    m_view = new FloatingVisualMonitorView(m_actions, *monitor, live, m_close, m_area);
    m_view->setArea(areaOf(m_area));
    m_view->show();
    m_view->raise();
    fade(m_view, true);
}

void FloatingMonitorHost::relayout()
{
    if (m_view) {
        m_view->setArea(areaOf(m_area));
        m_view->raise();
    }
}

void FloatingMonitorHost::fade(FloatingVisualMonitorView* view, bool in)
{
    if (reducemotion::enabled()) {
        if (!in)
            view->deleteLater();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(in ? 0.0 : 1.0);
    view->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", view);
    animation->setDuration(fadeMs);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    QPointer<FloatingVisualMonitorView> guarded(view);
    QObject::connect(animation, &QPropertyAnimation::finished, view, [guarded, in] {
        if (!guarded)
            return;
        // Removing the effect also deletes it, and the view is painted directly again instead of
        // through an offscreen buffer.
        if (in)
            guarded->setGraphicsEffect(nullptr);
        else
            guarded->deleteLater();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
