#pragma once

#include "monitor/VisualActivityActions.h"
#include "trace/LiveVisualMonitor.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class ActivityAppIconView;
class QLabel;
class QToolButton;
class VisualFrameView;

// The small floating window over the chat that shows a running turn's newest
// frame: a title bar with the window dots (and, while hovered, switch,
// collapse and close), the frame with the agent's pointer (a click opens the
// preview); collapsed, a pill with the app's icon and status. It is dragged
// by its title bar within the area its owner gives, starting at that area's
// top-trailing corner. Repaints only when its input changes. One view lives
// for one run.
class FloatingVisualMonitorView : public QWidget {
    Q_OBJECT

public:
    static constexpr double maxWidth = 238;
    static constexpr double maxHeight = 154;
    static constexpr double titleHeight = 19;
    static constexpr double cursorSize = 14.5;

    FloatingVisualMonitorView(VisualActivityActions actions, LiveVisualMonitor monitor, bool live,
                              std::function<void()> close, QWidget* parent);

    void setInput(const LiveVisualMonitor& monitor, bool live);
    const LiveVisualMonitor& monitor() const { return m_monitor; }
    // The area (in the parent's coordinates) the monitor moves in.
    void setArea(const QRect& area);

    // The displacement from the area's top-trailing corner for an area of
    // size, a drag translation, a committed resting offset and the size of
    // what is shown.
    static QSizeF offset(QSizeF area, QSizeF translation, QSizeF resting, QSizeF monitorSize);

    bool collapsed() const { return m_collapsed; }
    bool hovering() const { return m_hovering; }
    QSizeF restingOffset() const { return m_resting; }
    QSizeF monitorSize() const { return m_monitorSize; }
    void setCollapsed(bool collapsed);
    void setHovering(bool hovering);
    // What is shown: the pill, the expanded window, or nothing.
    QWidget* shown() const;
    QWidget* window() const { return m_window; }
    QWidget* pill() const { return m_pill; }
    VisualFrameView* frame() const { return m_frame; }
    QLabel* title() const { return m_title; }
    QList<QToolButton*> controls() const { return m_controls; }
    int paintCount() const;

    // The drag of the title bar, in global coordinates.
    void dragBy(QSizeF translation);
    void endDrag(QSizeF translation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    void place();
    QToolButton* control(const QString& symbol, const QString& help, std::function<void()> action);

    VisualActivityActions m_actions;
    LiveVisualMonitor m_monitor;
    bool m_live;
    std::function<void()> m_close;
    bool m_collapsed = false;
    bool m_hovering = false;
    QSizeF m_resting{0, 0};
    QSizeF m_monitorSize{maxWidth, maxHeight};
    QSizeF m_translation{0, 0};
    QRect m_area;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;

    QWidget* m_window = nullptr;
    QWidget* m_bar = nullptr;
    QLabel* m_title = nullptr;
    QList<QToolButton*> m_controls;
    VisualFrameView* m_frame = nullptr;
    QWidget* m_pill = nullptr;
    ActivityAppIconView* m_pillIcon = nullptr;
    QLabel* m_pillText = nullptr;
};
