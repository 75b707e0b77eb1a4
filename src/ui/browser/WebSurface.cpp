/*
 * Moves page views in and out of a margin-free layout without deleting them. The view's parent
 * tells who has it: a remembered view with another parent is lent out, and is taken back when the
 * surface is shown or the view is attached while the surface is visible.
 */
#include "ui/browser/WebSurface.h"

#include <QVBoxLayout>

WebSurface::WebSurface(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// A view still parented here would be deleted with the surface, though it belongs to its tab.
WebSurface::~WebSurface()
{
    release();
}

// A lent view is forgotten but neither hidden nor detached, as its present host is using it.
void WebSurface::release()
{
    if (!m_view)
        return;
    layout()->removeWidget(m_view);
    if (m_view->parentWidget() == this) {
        m_view->hide();
        m_view->setParent(nullptr);
    }
    m_view.clear();
}

void WebSurface::attach(QWidget* view)
{
    if (view && m_view == view && (view->parentWidget() == this || !isVisible()))
        return;  // in place, or lent out while nothing shows it
    release();
    if (view)
        take(view);
}

void WebSurface::take(QWidget* view)
{
    if (view->parentWidget())
        view->setParent(nullptr);
    view->setParent(this);
    layout()->addWidget(view);
    view->show();
    m_view = view;
}

void WebSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_view && m_view->parentWidget() != this)
        take(m_view);
}
