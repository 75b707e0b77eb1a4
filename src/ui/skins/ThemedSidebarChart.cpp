/*
 * Paints the themed sidebar card and, when its picture loads, a tilted badge with a needle that
 * turns on hover. Pointer events are tested against cardRect() and end in setHovered, which
 * animates m_angle or sets it at once; each new angle asks for a repaint. paintEvent draws badge
 * and needle into an image of their own and passes it to softshadow.
 */
#include "ui/skins/ThemedSidebarChart.h"

#include "platform/DesktopAccessibility.h"
#include "skins/AppSkin.h"
#include "ui/skins/SkinArtwork.h"
#include "ui/skins/SkinScenery.h"
#include "ui/skins/SoftShadow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVariantAnimation>

ThemedSidebarChart::ThemedSidebarChart(QWidget* parent) : QWidget(parent), m_turn(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    m_turn->setDuration(300);
    m_turn->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
}

bool ThemedSidebarChart::hasBadge()
{
    return skinimages::chartBadge() != nullptr;
}

void ThemedSidebarChart::setHovered(bool hovered)
{
    // Each mouse move lands here, and without this check every one would restart the turn.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    const double target = hovered ? 35 : 0;
    m_turn->stop();
    if (desktopaccessibility::reduceMotion()) {
        m_angle = target;
        update();
        return;
    }
    // Starts from the present angle, so leaving at 20 degrees turns back from 20 without a jump.
    m_turn->setStartValue(m_angle);
    m_turn->setEndValue(target);
    m_turn->start();
}

QRectF ThemedSidebarChart::cardRect() const
{
    return QRectF(0, topMargin, std::max(0, width() - rightMargin), std::max(0, height() - topMargin));
}

void ThemedSidebarChart::enterEvent(QEnterEvent* event)
{
    // The widget also covers the margins above and to the right of the card, so entering it does
    // not yet mean the card is hovered.
    setHovered(cardRect().contains(event->position()));
}

void ThemedSidebarChart::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(cardRect().contains(event->position()));
}

void ThemedSidebarChart::leaveEvent(QEvent*)
{
    setHovered(false);
}

void ThemedSidebarChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF card = cardRect();
    SkinArtwork::paint(painter, card, AppSkin::themed(), false);
    QSvgRenderer* badge = skinimages::chartBadge();
    if (!badge)
        return;
    // The 34-point square, 2 right of and 6 above the top-right corner, tilted
    // 8 degrees, drawn on a canvas of its own so its shadow follows its shape:
    // black at 0.18, radius 1, one point down on the screen.
    constexpr double side = 40;
    QImage square = softshadow::canvas(painter, QSizeF(side, side));
    {
        // The inner scope ends this painter before the image is read for the shadow.
        QPainter tilted(&square);
        tilted.setRenderHint(QPainter::Antialiasing);
        // With the origin at the centre, both rotations turn about the middle. The tilted 34
        // square needs about 38.4 points, which fits in 40.
        tilted.translate(side / 2, side / 2);
        tilted.rotate(8);
        badge->render(&tilted, QRectF(-17, -17, 34, 34));
        // Added to the tilt of 8 and applied after the badge is drawn, so only the needle turns,
        // to 43 degrees in all when hovered.
        tilted.rotate(m_angle);
        // Puts the origin at the square's top left, so the needle's points below run from 0 to 34.
        tilted.translate(-17, -17);
        QPainterPath red;
        red.moveTo(16, 15);
        red.lineTo(22, 8);
        red.lineTo(18, 18);
        red.closeSubpath();
        tilted.fillPath(red, QColor::fromRgbF(0.78f, 0.22f, 0.17f));
        QPainterPath teal;
        teal.moveTo(16, 15);
        teal.lineTo(18, 18);
        teal.lineTo(11, 22);
        teal.closeSubpath();
        tilted.fillPath(teal, QColor::fromRgbF(0.14f, 0.32f, 0.36f));
        QPainterPath pivot;
        pivot.addEllipse(QRectF(15.7, 15.5, 2.6, 2.6));
        tilted.fillPath(pivot, QColor(153, 102, 51));
    }
    // For a card with right 196 and top 8 the centre is (181, 19), and the untilted square spans
    // 164 to 198 and 2 to 36, inside the widget's margins.
    const QPointF centre(card.right() - 17 + 2, card.top() + 17 - 6);
    softshadow::draw(painter, square, centre - QPointF(side / 2, side / 2), QColor(0, 0, 0, qRound(255 * 0.18)), 1,
                     QPointF(0, 1));
}
