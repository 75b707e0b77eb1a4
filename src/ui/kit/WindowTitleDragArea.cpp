#include "ui/kit/WindowTitleDragArea.h"

#include <QMouseEvent>
#include <QWindow>

WindowTitleDragArea::WindowTitleDragArea(QWidget* parent) : QWidget(parent) {}

void WindowTitleDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
    event->accept();
}

void WindowTitleDragArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget* top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
    event->accept();
}
