#pragma once

#include <QRect>
#include <QScrollBar>
#include <optional>

// A scroll bar that a new range, value or step repaints only where what it
// draws changes: nothing while its parts keep their places, the strip the
// handle moved over when only the handle moved, else all of it. It can keep
// its value at the end of every new range, so a column that grows while its
// end is in view leaves it alone.
class SteadyScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // While set, a new range moves the value to its maximum before the
    // range is announced.
    void setKeptAtEnd(bool kept) { m_keptAtEnd = kept; }
    bool keptAtEnd() const { return m_keptAtEnd; }
    // Paint events so far, for telling what a frame redrew.
    qsizetype paintsMade() const { return m_paints; }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QRect rect;
        QRect groove;
        QRect slider;
        QRect subLine;
        QRect addLine;
        bool valueAtMinimum = false;
        bool valueAtMaximum = false;
        bool positionAtMinimum = false;
        bool positionAtMaximum = false;
        bool empty = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    bool m_keptAtEnd = false;
    // What the bar shows once the updates asked for are painted.
    std::optional<Look> m_shown;
    qsizetype m_paints = 0;
};
