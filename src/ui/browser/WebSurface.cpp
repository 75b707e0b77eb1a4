#include "ui/browser/WebSurface.h"

#include <QVBoxLayout>

WebSurface::WebSurface(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

WebSurface::~WebSurface()
{
    release();
}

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
    if (view && view->parentWidget() == this && m_view == view)
        return;
    release();
    if (!view)
        return;
    if (view->parentWidget())
        view->setParent(nullptr);
    view->setParent(this);
    layout()->addWidget(view);
    view->show();
    m_view = view;
}
