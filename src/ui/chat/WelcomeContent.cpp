/*
 * Picks the welcome texts from the selected conversation, the project, the skin and the model
 * choice.
 */
#include "ui/chat/WelcomeContent.h"

#include "store/Conversation.h"

WelcomeContent WelcomeContent::make(const Conversation* selected, const std::optional<QString>& projectName,
                                    bool themedSkin, bool modelChosen)
{
    WelcomeContent content;
    // The first match wins: a group conversation inside a project gets the group title, not the
    // project's name. Without a selection, projectName is ignored.
    if (selected && selected->groupMembers)
        content.title = QStringLiteral("给群成员分配任务");
    else if (selected && selected->assistantProfile)
        content.title = selected->assistantProfile->name;
    else if (selected && projectName)
        content.title = *projectName;
    else if (themedSkin)
        content.title = QStringLiteral("今天，向哪片海域出发？");
    else
        content.title = QStringLiteral("今天要处理什么？");
    if (selected && selected->groupMembers) {
        QStringList names;
        for (const GPTProfile& member : *selected->groupMembers)
            names.append(member.name);
        content.memberNames = names.join(QStringLiteral("、"));
        content.groupCaption = true;
    }
    // Tested apart from the title, so a conversation with both members and a profile gets names
    // and summary.
    if (selected && selected->assistantProfile) {
        const QString summary = selected->assistantProfile->summary;
        // An empty summary leaves the field at its default.
        if (!summary.isEmpty())
            content.summary = summary;
    }
    content.connectButton = !modelChosen;
    return content;
}
