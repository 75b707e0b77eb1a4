#pragma once

#include "roles/records/PortraitAssignment.h"

#include <QScrollArea>
#include <functional>
#include <optional>

class QPushButton;

// The roles area's work pane: the selected role's avatar, name, summary and
// instructions with "开始聊天", "编辑角色" and "删除角色" (after a
// confirmation), or a hint when no role is selected.
class RoleDetail : public QScrollArea {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const GPTProfile&)> start;
        std::function<void(const GPTProfile&)> edit;
        std::function<void(const GPTProfile&)> remove;
    };

    RoleDetail(std::optional<GPTProfile> profile, std::optional<RolePortraits> portraits, Actions actions,
               QWidget* parent = nullptr);

    static constexpr int columnWidth = 540;

    // The confirmation's title for a role.
    static QString deletionTitle(const GPTProfile& profile);
    // Asks before deleting; "删除" calls the remove action.
    void confirmDeletion();

private:
    std::optional<GPTProfile> m_profile;
    Actions m_actions;
};
