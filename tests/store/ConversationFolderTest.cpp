/*
 * Runs the two folder operations to completion against a session home whose writes can be made to
 * fail, then inspects the history held in memory. Attaching sets the history's directory and, when
 * a conversation is shown, that conversation's project folder; a failed save puts both back
 * without disturbing changes made in between. Using a folder sets the directory too, and decides
 * whether the active project stays active.
 */
#include "SessionTestHome.h"
#include "store/ConversationFolder.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace storetest;

namespace {

TEST(ConversationFolder, AttachingAFolderFollowsTheShownConversationAndUndoesAFailedSave)
{
    const StoredUrl folder = StoredUrl::fromLocalPath(QStringLiteral("/tmp/project-a"), true);
    struct Row {
        const char* name;
        bool selectConversation;
        bool failSave;
        bool saved;
    };
    const Row rows[] = {
        {"with a conversation shown", true, false, true},
        {"with nothing shown", false, false, true},
        {"when the save fails", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionTestHome home;
        const QUuid id = home.addConversation(QStringLiteral("对话"));
        home.workspace->setSelected(row.selectConversation ? std::optional<QUuid>(id) : std::nullopt);
        home.failWrites = row.failSave;
        EXPECT_EQ(async::runBlocking(conversationfolder::attach(*home.workspace, folder)), row.saved);
        const History& history = home.workspace->history();
        // The directory depends on the save alone: with nothing shown it is still set, and after a
        // failed save it is empty again, as it was at the start.
        EXPECT_EQ(history.directory.has_value(), row.saved);
        // Needs both conditions: in the second row the save succeeds, yet the conversation gets no
        // folder because it was not selected.
        EXPECT_EQ(history.conversation(id)->projectFolder.has_value(), row.saved && row.selectConversation);
        home.failWrites = false;
    }
}

TEST(ConversationFolder, AFailedSaveKeepsWhatOthersWroteMeanwhile)
{
    SessionTestHome home;
    const QUuid shown = home.addConversation(QStringLiteral("显示的对话"));
    const QUuid other = home.addConversation(QStringLiteral("后台对话"));
    // A folder already in place makes the undo observable as a restore: merely clearing the two
    // fields would fail the checks at the end.
    const StoredUrl earlier = StoredUrl::fromLocalPath(QStringLiteral("/tmp/earlier"), true);
    home.workspace->modifyHistory([&](History& history) {
        history.directory = earlier;
        history.conversation(shown)->projectFolder = earlier;
    });
    home.workspace->setSelected(shown);
    home.failWrites = true;
    // Keeps the failing write pending until the timer below clears it, so the reply is certain to
    // land between the change and its undo.
    home.holdFailure = true;
    // A background reply lands while the save is under way; only then may it fail.
    QTimer::singleShot(0, [&] {
        // Goes to the conversation that is not shown; an undo that put back a whole earlier
        // history would lose this message.
        home.workspace->appendOutsideRun(Message::make(false, QStringLiteral("后台的答复")), other);
        home.holdFailure = false;
    });
    const StoredUrl folder = StoredUrl::fromLocalPath(QStringLiteral("/tmp/project-a"), true);
    EXPECT_FALSE(async::runBlocking(conversationfolder::attach(*home.workspace, folder)));
    home.failWrites = false;
    const History& history = home.workspace->history();
    EXPECT_EQ(history.directory, earlier);
    EXPECT_EQ(history.conversation(shown)->projectFolder, earlier);
    ASSERT_EQ(history.conversation(other)->messages.size(), 1);
    EXPECT_EQ(history.conversation(other)->messages.first().text, QStringLiteral("后台的答复"));
}

TEST(ConversationFolder, UsingAFolderKeepsTheProjectOnlyForOneOfItsFolders)
{
    struct Row {
        const char* name;
        QString folder;
        bool keepsProject;
    };
    const Row rows[] = {
        {"its folder", QStringLiteral("/tmp/proj"), true},
        {"its folder with a trailing slash", QStringLiteral("/tmp/proj/"), true},
        {"its folder through a dot", QStringLiteral("/tmp/./proj"), true},
        {"another folder", QStringLiteral("/tmp/other"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionTestHome home;
        LocalProject project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("项目");
        project.folders = {StoredUrl::fromLocalPath(QStringLiteral("/tmp/proj"), true)};
        home.workspace->modifyHistory([&](History& history) { history.projects = QList<LocalProject>{project}; });
        home.workspace->setActiveProjectID(project.id);
        // QUrl's text form keeps the trailing slash and the dot, so useProject receives different
        // spellings of the project's one directory and has to match them as the same folder.
        const StoredUrl folder = *StoredUrl::parse(QUrl::fromLocalFile(row.folder).toString());
        EXPECT_TRUE(async::runBlocking(conversationfolder::useProject(*home.workspace, folder)));
        // The directory takes the given folder in every row, even in the last one, where the
        // project is dropped.
        EXPECT_EQ(home.workspace->history().directory, folder);
        EXPECT_EQ(home.workspace->activeProjectID().has_value(), row.keepsProject);
    }
}

}  // namespace
