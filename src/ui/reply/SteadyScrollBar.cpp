#include "ui/reply/SteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    auto part = [&](QStyle::SubControl control) {
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    };
    Look look;
    look.rect = rect();
    look.groove = part(QStyle::SC_ScrollBarGroove);
    look.slider = part(QStyle::SC_ScrollBarSlider);
    look.subLine = part(QStyle::SC_ScrollBarSubLine);
    look.addLine = part(QStyle::SC_ScrollBarAddLine);
    look.valueAtMinimum = option.sliderValue == option.minimum;
    look.valueAtMaximum = option.sliderValue == option.maximum;
    look.positionAtMinimum = option.sliderPosition == option.minimum;
    look.positionAtMaximum = option.sliderPosition == option.maximum;
    look.empty = option.minimum == option.maximum;
    return look;
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    // The end is kept before anything compares the look, so the range
    // alone is never drawn.
    if (change == SliderRangeChange && m_keptAtEnd && value() != maximum())
        setValue(maximum());
    // A scroll bar that shows itself on a change keeps doing so.
    if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        QScrollBar::sliderChange(change);
        return;
    }
    const Look now = look();
    const std::optional<Look> before = m_shown;
    m_shown = now;
    if (before && now == *before)
        return;
    Look moved = now;
    if (before)
        moved.slider = before->slider;
    if (!before || !(moved == *before)) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Only the handle moved: the strip across the bar from its old place to
    // its new one, and a bar's thickness on either side for what a style
    // draws around the handle.
    const QRect moves = before->slider.united(now.slider);
    const QRect strip = orientation() == Qt::Vertical
                            ? QRect(0, moves.top() - width(), width(), moves.height() + 2 * width())
                            : QRect(moves.left() - height(), 0, moves.width() + 2 * height(), height());
    update(strip & rect());
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    m_shown = look();
    ++m_paints;
    QScrollBar::paintEvent(event);
}
