#pragma once

#include <QWidget>
#include <functional>
#include <optional>

// The draggable 9-point strip over the divider between the work area and the
// right pane. It reports fractions of the column minus the divider: live while
// dragging, and once more on release or an accessibility step of 16 points.
class BrowserSplitHandle : public QWidget {
    Q_OBJECT

public:
    explicit BrowserSplitHandle(QWidget* parent = nullptr);

    // The pane width w clamped to at least 270 and to leave the work area 300, as a fraction.
    static double clampedFraction(double paneWidth, double totalWidth);

    void configure(double browserWidth, double totalWidth, std::function<void(double)> onDrag,
                std::function<void(double)> onCommit);
    bool dragging() const { return m_origin.has_value(); }
    // Accessibility increment (+16 points) and decrement (-16 points).
    void increment();
    void decrement();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Origin {
        double x;
        double browserWidth;
    };
    double m_browserWidth = 0;
    double m_totalWidth = 0;
    std::function<void(double)> m_onDrag;
    std::function<void(double)> m_onCommit;
    std::optional<Origin> m_origin;
};
