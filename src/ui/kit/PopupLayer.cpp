/*
 * Covers the window with a child widget that starts hidden, follows the window's size through an
 * event filter, and takes the mouse presses that reach it.
 */
#include "ui/kit/PopupLayer.h"

#include <QEvent>
#include <QMouseEvent>

PopupLayer::PopupLayer(QWidget* window, std::function<void()> closeAll)
    : QWidget(window), m_closeAll(std::move(closeAll))
{
    setObjectName(QStringLiteral("ComposerPopupLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QString());
    setGeometry(window->rect());
    window->installEventFilter(this);
    hide();
}

bool PopupLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void PopupLayer::mousePressEvent(QMouseEvent* event)
{
    // An accepted press is not passed on to the parent window.
    event->accept();
    if (m_closeAll)
        m_closeAll();
}
