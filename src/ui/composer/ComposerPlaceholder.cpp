/*
 * Picks the hint by first match: group members win over an assistant profile, and without either
 * the general text is used.
 */
#include "ui/composer/ComposerPlaceholder.h"

#include "store/Conversation.h"

QString composerPlaceholder(const Conversation* selected)
{
    if (selected && selected->groupMembers)
        return QStringLiteral("发任务，或输入 @ 点名分工");
    if (selected && selected->assistantProfile)
        return QStringLiteral("向 ") + selected->assistantProfile->name +
               QStringLiteral(" 提问，输入 / 调用指令");
    return QStringLiteral("向 Tamsel 提问，输入 @ 提及角色，输入 / 调用指令");
}
