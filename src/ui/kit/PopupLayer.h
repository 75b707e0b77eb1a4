#pragma once

#include <QPointer>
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

// Keeps one pop-up in step with whether it is wanted: open builds it (placed
// and shown) when wanted, absent and allowed; a pop-up no longer wanted goes.
template <typename Popup, typename Open>
void syncPopup(QPointer<Popup>& popup, bool wanted, Open&& open, bool mayOpen = true)
{
    if (wanted && !popup && mayOpen) {
        popup = open();
    } else if (!wanted && popup) {
        popup->deleteLater();
        popup = nullptr;
    }
}
