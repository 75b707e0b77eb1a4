#include "ui/roles/RoleNameLabel.h"

#include "ui/kit/ElidedLabel.h"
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
    // A long name is cut at the row's edge, whole in its tooltip.
    m_text = new ElidedLabel(name, Qt::ElideRight, this);
    // Asks for the whole name, so a row gives it room, but may shrink to a few characters.
    m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    setAccessibleName(name);
}

void RoleNameLabel::set(const QString& name, const std::optional<RolePortrait>& portrait)
{
    m_text->setFullText(name);
    m_avatar->setPortrait(portrait);
    setAccessibleName(name);
}

QLabel* RoleNameLabel::text() const
{
    return m_text;
}
