#pragma once

#include "roles/records/PortraitAssignment.h"
#include "ui/kit/SkinPalette.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The roles area's sidebar: the title "机器人" with the new-group and
// new-role buttons, the search field and the roles the search keeps. It owns
// no state: the window gives it the roles, the selection, the search text and
// the actions, and hears of a click or a typed search through the callbacks.
class RoleSidebar : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        SkinPalette ink;
        QList<GPTProfile> profiles;
        std::optional<RolePortraits> portraits;
        std::optional<QUuid> selection;
        QString query;
    };
    struct Actions {
        std::function<void(const QUuid&)> select;
        std::function<void(const QString&)> setQuery;
        std::function<void()> create;
        std::function<void()> createGroup;
    };

    RoleSidebar(Inputs inputs, Actions actions, QWidget* parent = nullptr);

    // The roles shown for the current search, in order.
    QList<GPTProfile> listed() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildList();

    Inputs m_in;
    Actions m_actions;
    QLineEdit* m_search = nullptr;
    QToolButton* m_newGroup = nullptr;
    QVBoxLayout* m_list = nullptr;
};
