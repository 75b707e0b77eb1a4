#pragma once

#include <QWidget>

// An empty strip that moves the window when dragged and zooms it on a double click.
class WindowTitleDragArea : public QWidget {
    Q_OBJECT

public:
    explicit WindowTitleDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
