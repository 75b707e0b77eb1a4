#pragma once

#include "roles/records/RolePortrait.h"

#include <QWidget>
#include <optional>

class ElidedLabel;
class QLabel;
class RoleAvatar;

// A role's name with its avatar as the icon, on one line.
class RoleNameLabel : public QWidget {
    Q_OBJECT
public:
    RoleNameLabel(const QString& name, const std::optional<RolePortrait>& portrait, int avatarSize,
                  QWidget* parent = nullptr);

    void set(const QString& name, const std::optional<RolePortrait>& portrait);
    QLabel* text() const;
    RoleAvatar* avatar() const { return m_avatar; }

private:
    RoleAvatar* m_avatar;
    ElidedLabel* m_text;
};
