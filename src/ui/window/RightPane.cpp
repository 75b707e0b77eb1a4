#include "ui/window/RightPane.h"

#include "ui/window/DesktopView.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

RightPane::Factory& workbenchFactory()
{
    static RightPane::Factory factory;
    return factory;
}

RightPane::Factory& browserFactory()
{
    static RightPane::Factory factory;
    return factory;
}

}  // namespace

void RightPane::setWorkbenchFactory(Factory factory)
{
    workbenchFactory() = std::move(factory);
}

void RightPane::setBrowserFactory(Factory factory)
{
    browserFactory() = std::move(factory);
}

RightPane::RightPane(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("RightPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto& state = view.state();
    const bool showsBrowser = state.browserDocked && (state.inspectingBrowser || !state.inspectorOpen);
    if (state.browserDocked) {
        auto* header = new QLabel(QStringLiteral("浏览器"), this);
        header->setFixedHeight(34);
        header->setContentsMargins(10, 0, 10, 0);
        header->setAutoFillBackground(true);
        QPalette palette = header->palette();
        palette.setColor(QPalette::Window, view.ink().panel);
        header->setPalette(palette);
        layout->addWidget(header);
    }
    const Factory& factory = showsBrowser ? browserFactory() : workbenchFactory();
    QWidget* content = factory ? factory(view, this) : nullptr;
    if (!content)
        content = new QWidget(this);
    layout->addWidget(content, 1);
}

void RightPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_view.ink().panel);
}
