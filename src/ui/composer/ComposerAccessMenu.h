#pragma once

#include "base/Access.h"
#include "ui/composer/ChoiceMenu.h"

// The floating panel above the access button: the three access modes with
// their descriptions, the current one ticked, and the way to the permission
// settings. It changes nothing itself; Escape closes it.
class ComposerAccessMenu : public ChoiceMenu {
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
    QAbstractButton* settingsButton() const { return m_settings; }
    std::optional<Access> hovered() const;
    void hover(Access access, bool entered) { hoverIndex(int(modes().indexOf(access)), entered); }
    // Width min(238, window - 16); bottom 5 above the button, its right edge on the
    // button's, kept 8 inside the window's sides. Parent coordinates.
    void placeAbove(const QRect& anchor);

private:
    QAbstractButton* m_settings = nullptr;
};
