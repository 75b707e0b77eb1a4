#pragma once

#include <QWidget>
#include <functional>

// A transparent layer over the whole window that holds the composer's
// pop-ups; a click on the layer outside them calls closeAll.
class PopupLayer : public QWidget {
    Q_OBJECT

public:
    PopupLayer(QWidget* window, std::function<void()> closeAll);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_closeAll;
};
