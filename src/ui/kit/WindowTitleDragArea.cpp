/*
 * Turns mouse input on an empty strip into window moves and zooming. A left press only records its
 * position; the move handler hands over to the system once the pointer has gone far enough, and
 * release or a double click forgets the press.
 */
#include "ui/kit/WindowTitleDragArea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

WindowTitleDragArea::WindowTitleDragArea(QWidget* parent) : QWidget(parent) {}

void WindowTitleDragArea::fillParent()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // The parent's resizes arrive through this filter, since no layout sizes the strip.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    lower();
}

bool WindowTitleDragArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void WindowTitleDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressAt = event->globalPosition().toPoint();
    event->accept();
}

void WindowTitleDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Still within click range: the event is consumed and the press stays armed.
    if ((event->globalPosition().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        event->accept();
        return;
    }
    // Disarmed first, so one press starts at most one system move.
    m_pressed = false;
    ++m_movesStarted;
    // The handle is null until the native window exists; the attempt is counted even then.
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
    event->accept();
}

void WindowTitleDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void WindowTitleDragArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The second press of a double click: a drag from it moves no window.
    m_pressed = false;
    QWidget* top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
    event->accept();
}
