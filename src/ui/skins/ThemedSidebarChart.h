#pragma once

#include <QWidget>

class QVariantAnimation;

// The themed skin's sidebar card with its compass badge in the top right
// corner; the needle turns to 35 degrees while the pointer is over the card,
// in 0.3 s, or at once when motion is reduced. Without the badge picture it is
// the plain card.
class ThemedSidebarChart : public QWidget {
    Q_OBJECT
public:
    explicit ThemedSidebarChart(QWidget* parent = nullptr);
    // The badge stands out of the card's top-right corner: room above and to the right of it.
    static constexpr int topMargin = 8;
    static constexpr int rightMargin = 4;
    QRectF cardRect() const;

    bool hovered() const { return m_hovered; }
    double needleAngle() const { return m_angle; }
    void setHovered(bool hovered);
    static bool hasBadge();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hovered = false;
    double m_angle = 0;
    QVariantAnimation* m_turn;
};
