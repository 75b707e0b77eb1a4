#pragma once

#include "base/Access.h"
#include "ui/window/SkinPalette.h"

#include <QFrame>
#include <functional>
#include <optional>

class QAbstractButton;

// The floating panel above the access button: the three access modes with
// their descriptions, the current one ticked, and the way to the permission
// settings. It changes nothing itself; Escape closes it.
class ComposerAccessMenu : public QFrame {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(Access)> select;
        std::function<void()> settings;
        std::function<void()> close;
    };

    ComposerAccessMenu(Access current, Actions actions, SkinPalette ink, QWidget* parent = nullptr);

    static QString description(Access access);
    static QList<Access> modes() { return {Access::ask, Access::scoped, Access::full}; }
    QList<QAbstractButton*> rows() const { return m_rows; }
    QAbstractButton* settingsButton() const { return m_settings; }
    const std::optional<Access>& hovered() const { return m_hovered; }
    void hover(Access access, bool entered);
    // Width min(238, window - 16); bottom 5 above the button, its right edge on the
    // button's, kept 8 inside the window's sides. Parent coordinates.
    void placeAbove(const QRect& anchor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    Access m_current;
    Actions m_actions;
    SkinPalette m_ink;
    std::optional<Access> m_hovered;
    QList<QAbstractButton*> m_rows;
    QAbstractButton* m_settings = nullptr;
};
