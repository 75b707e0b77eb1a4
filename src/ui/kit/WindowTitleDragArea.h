#pragma once

#include <QPoint>
#include <QWidget>

// An empty strip that moves the window when dragged and zooms it on a double
// click. The move starts once a press has been dragged beyond the toolkit's
// drag distance: a move begun at the press would take the pointer from the
// window, so its second click would never arrive.
class WindowTitleDragArea : public QWidget {
    Q_OBJECT

public:
    explicit WindowTitleDragArea(QWidget* parent = nullptr);

    // How many window moves the strip has asked the system for.
    int movesStarted() const { return m_movesStarted; }
    // Keeps the strip as large as its parent, behind the parent's other children.
    void fillParent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
    QPoint m_pressAt;
    int m_movesStarted = 0;
};
