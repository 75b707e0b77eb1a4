/*
 * Checks which conversation receives the text of a used skill: the one on show when it fits,
 * otherwise a new one. Each test builds a home whose stored history holds a single selected
 * conversation, opens a workspace on it and calls CustomizationDesk::useSkill. After the event
 * loop has settled, the selection, the number of conversations and the draft tell which way was
 * taken.
 */
#include "../UiTestSupport.h"
#include "store/ConversationActions.h"
#include "support/EventPump.h"
#include "ui/customize/CustomizationDesk.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// A history with one conversation (archived or not, in a folder or not), shown.
struct SkillHome {
    // Declared before the workspace, so it is destroyed after the workspace that was opened from
    // it.
    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace;
    QUuid shown;

    SkillHome(bool archived, const std::optional<QString>& folder)
    {
        History history;
        Conversation chat = uitest::conversation(QStringLiteral("已有对话"));
        if (archived)
            chat.archived = true;
        if (folder)
            chat.projectFolder = StoredUrl::fromLocalPath(*folder, true);
        shown = chat.id;
        history.conversations.append(chat);
        history.selected = chat.id;
        // The history goes in before open(), so the workspace starts with the conversation instead
        // of being given it later.
        home.writeHistory(history);
        workspace = home.open();
        workspace->setSelected(shown);
    }
};

TEST(CustomizationDeskSkills, AFittingConversationIsReusedAndTheDraftGrows)
{
    SkillHome home(false, std::nullopt);
    CustomizationDesk::useSkill(*home.workspace, QStringLiteral("第一段"), std::nullopt);
    CustomizationDesk::useSkill(*home.workspace, QStringLiteral("第二段"), std::nullopt);
    uitest::settle();
    EXPECT_EQ(home.workspace->selected(), home.shown);
    EXPECT_EQ(home.workspace->history().conversations.size(), 1);
    // The second text is added below the first with one empty line between them; nothing already
    // in the draft is replaced.
    EXPECT_EQ(home.workspace->draft(), QStringLiteral("第一段\n\n第二段"));
    EXPECT_EQ(home.workspace->area(), Area::chat);
}

TEST(CustomizationDeskSkills, AnArchivedConversationOrAnotherFolderGetsANewOne)
{
    // No folder on either side, so the archived state alone is what asks for a new conversation.
    SkillHome archived(true, std::nullopt);
    CustomizationDesk::useSkill(*archived.workspace, QStringLiteral("技能"), std::nullopt);
    uitest::settle();
    EXPECT_NE(archived.workspace->selected(), archived.shown);
    EXPECT_EQ(archived.workspace->history().conversations.size(), 2);
    EXPECT_EQ(archived.workspace->draft(), QStringLiteral("技能"));

    // The same folder written with a detour counts as the same; another folder does not.
    const QString project = QDir::cleanPath(archived.home.home.path() + QStringLiteral("/project"));
    QDir().mkpath(project + QStringLiteral("/sub"));
    SkillHome inFolder(false, project);
    // "project/sub/.." cleans to "project", the folder of the conversation shown, so that
    // conversation is used again.
    CustomizationDesk::useSkill(*inFolder.workspace, QStringLiteral("a"), project + QStringLiteral("/sub/.."));
    uitest::settle();
    EXPECT_EQ(inFolder.workspace->selected(), inFolder.shown);
    CustomizationDesk::useSkill(*inFolder.workspace, QStringLiteral("b"), project + QStringLiteral("/sub"));
    uitest::settle();
    EXPECT_NE(inFolder.workspace->selected(), inFolder.shown);
    EXPECT_EQ(inFolder.workspace->history().conversations.size(), 2);
    // The new conversation takes the skill's folder once its save is through.
    const auto folderOfShown = [&]() -> QString {
        // Looked up anew on each call. Without a folder it gives an empty string, which never
        // equals the awaited path, so the pumping goes on.
        const Conversation* shown = inFolder.workspace->history().conversation(*inFolder.workspace->selected());
        return shown && shown->projectFolder ? shown->projectFolder->localPath() : QString();
    };
    EXPECT_TRUE(pumpUntil([&] { return QDir::cleanPath(folderOfShown()) == project + QStringLiteral("/sub"); }));
    // Waits for the workspace's flush before inFolder and its home are destroyed.
    async::runBlocking(inFolder.workspace->flushed());
}

}  // namespace
