/*
 * Covers the window with a transparent widget that holds the collaboration panel, draws its shadow
 * and closes it on an outside click or Escape. Event filters on the window and the panel call
 * place() again when the window is resized or the panel's layout changes. The owner supplies the
 * close callback and has to call setAnchor for the panel to sit above its trigger.
 */
#include "ui/studio/StudioCollaborationLayer.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

StudioCollaborationLayer::StudioCollaborationLayer(QWidget* window, StudioCollaborationPanel::Host host,
                                                   QList<ModelChoice> choices, std::function<void()> close, SkinPalette ink)
    : QWidget(window), m_close(std::move(close))
{
    setObjectName(QStringLiteral("StudioCollaborationLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // The callback is copied, not moved, because layer and panel both call it.
    m_panel = new StudioCollaborationPanel(std::move(host), std::move(choices), m_close, std::move(ink), this);
    m_panel->installEventFilter(this);
    window->installEventFilter(this);
    setGeometry(window->rect());
    // The anchor is still empty here, which puts the panel above the window's top edge until
    // setAnchor is called.
    place();
    raise();
    show();
    m_panel->setFocus();
}

void StudioCollaborationLayer::setAnchor(const QRect& anchor)
{
    m_anchor = anchor;
    place();
}

void StudioCollaborationLayer::place()
{
    m_panel->adjustSize();
    m_panel->setGeometry(StudioCollaborationPanel::placement(m_anchor, width(), m_panel->sizeHint().height()));
    // The shadow is painted by this layer, so it must be redrawn when the panel moves.
    update();
}

bool StudioCollaborationLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    } else if (watched == m_panel && event->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void StudioCollaborationLayer::mousePressEvent(QMouseEvent* event)
{
    // A press the panel leaves unhandled can reach this parent too, so the position is tested to
    // keep the panel open.
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_close)
        m_close();
}

void StudioCollaborationLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_close) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StudioCollaborationLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(m_panel->geometry()).translated(0, 4);
    constexpr int steps = 12;
    // Twelve rounded rectangles, each with alpha 2 of 255 (2.34 cut down), overlap most next to
    // the card, so the shadow fades outwards.
    for (int i = steps; i >= 1; --i) {
        const double spread = i;
        painter.setBrush(QColor(0, 0, 0, int(255 * 0.11 / steps)));
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), 16 + spread, 16 + spread);
    }
}
