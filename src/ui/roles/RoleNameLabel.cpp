#include "ui/roles/RoleNameLabel.h"

#include "ui/roles/RoleAvatar.h"

#include <QHBoxLayout>
#include <QLabel>

RoleNameLabel::RoleNameLabel(const QString& name, const std::optional<RolePortrait>& portrait, int avatarSize,
                             QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(avatarSize >= 20 ? 6 : 4);
    m_avatar = new RoleAvatar(portrait, avatarSize, this);
    m_text = new QLabel(name, this);
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    setAccessibleName(name);
}

void RoleNameLabel::set(const QString& name, const std::optional<RolePortrait>& portrait)
{
    m_text->setText(name);
    m_avatar->setPortrait(portrait);
    setAccessibleName(name);
}
