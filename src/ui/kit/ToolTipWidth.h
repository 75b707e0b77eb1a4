#pragma once

#include <QObject>

class QLabel;

// Keeps every tooltip within its screen: the toolkit wraps a long tooltip to a
// width of its own, wider than a narrow screen, so one wider than the screen is
// wrapped again to the screen's width and moved back onto it.
class ToolTipWidth : public QObject {
    Q_OBJECT

public:
    // Watches the application's tooltips from now on; once per process.
    static void install();
    // The widest a tooltip may stand on a screen width pixels wide.
    static int widest(int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    void fit(QLabel* tip);

    // Set while a tooltip is refitted, whose own resize comes back here.
    bool m_fitting = false;
};
