/*
 * Checks the project operations of workspaceprojects against a real Workspace on a temporary home:
 * creating, editing and opening projects, and starting chats in them. Each test builds its own
 * ProjectsHome, which loads the workspace first, and then compares the returned project with the
 * shared history: its projects, its conversations' folders and the current directory. Saves go
 * through a writer whose failing flag turns a write into a disk-full error. Paths such as /w/a are
 * not created by the tests; they are values to store and compare.
 */
#include "ProjectFixtures.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "platform/UserDefaults.h"
#include "store/HistoryDiskWriter.h"
#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"
#include "support/TempHome.h"

#include <cerrno>
#include <memory>

using namespace projecttest;

namespace {

// A workspace over a temporary home whose saves can be made to fail.
struct ProjectsHome {
    TempHome home;
    // Read by the writer's lambda at write time, so a test can set it after construction and make
    // later saves fail.
    bool failing = false;
    // The lambda captures this and the environment is given a pointer to the writer, so a
    // ProjectsHome must stay where it was built. The order of the members matters too: workspace
    // is declared last and so destroyed first, while the writer and the home still exist.
    HistoryDiskWriter writer{[this](const QString& path, const QByteArray& bytes) {
        if (failing)
            throw FileError(QStringLiteral("write"), path, ENOSPC);
        atomicfile::write(path, bytes);
    }};
    std::unique_ptr<Workspace> workspace;

    ProjectsHome()
    {
        WorkspaceEnvironment environment;
        environment.appFolder = home.dataHome() + QStringLiteral("/Halvex");
        environment.documentsFolder = home.path() + QStringLiteral("/Documents");
        environment.defaults = &home.defaults();
        environment.writer = &writer;
        workspace = std::make_unique<Workspace>(environment);
        async::runBlocking(workspace->load());
    }
    QString root() const { return workspace->folders().managedProjectsRoot; }
    std::optional<LocalProject> create(const QString& name, const QList<StoredUrl>& folders,
                                       std::optional<QString> symbol = std::nullopt)
    {
        return async::runBlocking(workspaceprojects::createProject(*workspace, name, folders, symbol));
    }
    std::optional<LocalProject> update(const QUuid& id, const QString& name, const QList<StoredUrl>& folders,
                                       std::optional<QString> symbol = std::nullopt)
    {
        return async::runBlocking(workspaceprojects::updateProject(*workspace, id, name, folders, symbol));
    }
};

StoredUrl folder(const char* path)
{
    return StoredUrl::fromLocalPath(QString::fromLatin1(path), true);
}

TEST(WorkspaceProjects, CreateStoresUniqueFoldersOrAManagedFolder)
{
    ProjectsHome home;
    // A name of nothing but white space is refused before the managed root is made on disk.
    EXPECT_FALSE(home.create(QStringLiteral(" \n "), {}).has_value());
    EXPECT_FALSE(QFileInfo::exists(home.root()));

    // The two URLs differ only in the trailing slash and are stored as one folder; the name loses
    // its outer spaces.
    const auto app = home.create(QStringLiteral(" App "), {*StoredUrl::parse(QStringLiteral("file:///w/app/")),
                                                           *StoredUrl::parse(QStringLiteral("file:///w/app"))});
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->name, QStringLiteral("App"));
    EXPECT_EQ(app->folders.size(), 1);
    EXPECT_FALSE(app->managedFolder.has_value());
    // Creating a project also makes it the active one and points the directory at its first
    // folder.
    EXPECT_EQ(home.workspace->activeProjectID(), app->id);
    EXPECT_EQ(home.workspace->history().directory, app->folders.first());

    // With no folders given, a folder named after the project is made under the managed root and
    // becomes the directory.
    const auto notes = home.create(QStringLiteral("Notes"), {});
    ASSERT_TRUE(notes && notes->managedFolder);
    EXPECT_EQ(notes->managedFolder->localPath(), home.root() + QStringLiteral("/Notes"));
    EXPECT_TRUE(QFileInfo(home.root() + QStringLiteral("/Notes")).isDir());
    EXPECT_EQ(home.workspace->history().directory, notes->managedFolder);
    EXPECT_EQ(home.workspace->history().projects->size(), 2);
}

TEST(WorkspaceProjects, FailedSaveRestoresTheHistoryAndTakesTheFolderBack)
{
    ProjectsHome home;
    // A copy, not a reference, so that it still holds the earlier state after the failed create.
    const History before = home.workspace->history();
    home.failing = true;
    EXPECT_FALSE(home.create(QStringLiteral("Lost"), {}).has_value());
    EXPECT_EQ(home.workspace->history(), before);
    // A project without folders gets one on disk, so restoring the history is not enough: that
    // folder must be gone as well.
    EXPECT_FALSE(QFileInfo::exists(home.root() + QStringLiteral("/Lost")));
    EXPECT_FALSE(home.workspace->activeProjectID().has_value());
    ASSERT_TRUE(home.workspace->notice().has_value());
    EXPECT_TRUE(home.workspace->notice()->startsWith(Workspace::saveFailurePrefix));
}

TEST(WorkspaceProjects, EditMovesConversationsOutOfRemovedFolders)
{
    ProjectsHome home;
    const StoredUrl a = folder("/w/a"), b = folder("/w/b"), c = folder("/w/c");
    const auto project = home.create(QStringLiteral("P"), {a, b}, QStringLiteral("globe"));
    ASSERT_TRUE(project);
    QList<QUuid> ids;
    // One chat in a, one in b and one with no folder; ids keeps that order for the checks below.
    for (const std::optional<StoredUrl>& where : {std::optional(a), std::optional(b), std::optional<StoredUrl>()}) {
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.projectID = project->id;
        conversation.projectFolder = where;
        ids.append(conversation.id);
        home.workspace->modifyHistory([&](History& h) { h.conversations.append(conversation); });
    }
    // The folders go from {a, b} to {b, c}. The chat in a loses its folder and moves to b, the new
    // first one; the chat in b stays; the chat with none gets b as well.
    const auto edited = home.update(project->id, QStringLiteral("P2"), {b, c});
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->symbol, QStringLiteral("globe"));  // an absent symbol keeps the stored one
    const History& h = home.workspace->history();
    EXPECT_EQ(h.conversation(ids.at(0))->projectFolder, b);
    EXPECT_EQ(h.conversation(ids.at(1))->projectFolder, b);
    EXPECT_EQ(h.conversation(ids.at(2))->projectFolder, b);
    EXPECT_EQ(h.directory, b);  // the active project, no conversation of it shown

    // Swapping the order moves the old primary folder's chats to the new primary folder.
    ASSERT_TRUE(home.update(project->id, QStringLiteral("P2"), {c, b}));
    // This chat had moved from a to b, so it follows when c takes the front place, even though b
    // is still a folder of the project.
    EXPECT_EQ(home.workspace->history().conversation(ids.at(0))->projectFolder, c);

    // Down to no folders: a managed folder is made and everyone moves there.
    const auto managed = home.update(project->id, QStringLiteral("P2"), {});
    ASSERT_TRUE(managed && managed->managedFolder);
    EXPECT_EQ(home.workspace->history().conversation(ids.at(1))->projectFolder, managed->managedFolder);
    // An id that no project has yields nothing.
    EXPECT_FALSE(home.update(QUuid::createUuid(), QStringLiteral("X"), {}).has_value());
}

TEST(WorkspaceProjects, EditOfTheActiveProjectKeepsTheShownChatsFolder)
{
    ProjectsHome home;
    const StoredUrl a = folder("/w/a"), b = folder("/w/b"), c = folder("/w/c");
    const auto project = home.create(QStringLiteral("P"), {a, b});
    ASSERT_TRUE(project);
    Conversation shown;
    shown.id = QUuid::createUuid();
    shown.projectID = project->id;
    shown.projectFolder = b;
    home.workspace->modifyHistory([&](History& h) { h.conversations.append(shown); });
    // The chat is selected and the area is chat, so it is the shown one. Further down just the
    // area changes, and the same update then picks the first folder instead.
    home.workspace->setSelected(shown.id);
    home.workspace->setArea(Area::chat);
    ASSERT_TRUE(home.update(project->id, QStringLiteral("P"), {c, b}));
    EXPECT_EQ(home.workspace->history().directory, b);  // the shown chat stays in b, still a folder of the project
    home.workspace->setArea(Area::projects);
    ASSERT_TRUE(home.update(project->id, QStringLiteral("P"), {c, b}));
    EXPECT_EQ(home.workspace->history().directory, c);  // elsewhere: the new primary folder

    const auto other = home.create(QStringLiteral("Q"), {folder("/w/q")});  // now the active project
    ASSERT_TRUE(other);
    // P is no longer active here. With the directory cleared first, an update of P that set it
    // would leave a value to see.
    home.workspace->modifyHistory([](History& h) { h.directory = std::nullopt; });
    ASSERT_TRUE(home.update(project->id, QStringLiteral("P"), {a}));
    EXPECT_FALSE(home.workspace->history().directory.has_value());  // an inactive project leaves it alone
}

TEST(WorkspaceProjects, OpenAndNewChatFollowTheProject)
{
    ProjectsHome home;
    const auto first = home.create(QStringLiteral("One"), {folder("/w/one")});
    const auto second = home.create(QStringLiteral("Two"), {folder("/w/two")});
    ASSERT_TRUE(first && second);
    // Creating Two left it active, so this has to switch back to One.
    workspaceprojects::openProject(*home.workspace, *first);
    EXPECT_EQ(workspaceprojects::activeProject(*home.workspace), first);
    EXPECT_EQ(home.workspace->history().directory, folder("/w/one"));

    // newChat gives the new id both to this callback and to its caller; the list also shows that
    // the callback ran exactly once.
    QList<QUuid> selected;
    const auto id = workspaceprojects::newChat(*home.workspace, *second, [&](const QUuid& chat) { selected.append(chat); });
    ASSERT_TRUE(id);
    // A reference into the history's list, to be used only while the conversations stay unchanged.
    const Conversation& chat = home.workspace->history().conversations.first();
    EXPECT_EQ(chat.id, *id);
    EXPECT_EQ(chat.title, QStringLiteral("新对话"));
    EXPECT_EQ(chat.projectFolder, folder("/w/two"));
    EXPECT_EQ(workspaceprojects::project(*home.workspace, chat), second);
    EXPECT_EQ(selected, QList<QUuid>{*id});

    Conversation stray;
    stray.projectID = QUuid::createUuid();
    // The folder belongs to project One, yet the lookup goes by the project id, which matches
    // none, so no project is found.
    stray.projectFolder = folder("/w/one");
    EXPECT_FALSE(workspaceprojects::project(*home.workspace, stray).has_value());
}

}  // namespace
