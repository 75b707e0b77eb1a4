/*
 * Checks how project records are stored and how folders are made for them. The record tests pass
 * values through JSON and back, and expect JsonDecodeError for malformed input. The migration test
 * fills a History with the older folder fields, converts it, then converts it again after a save
 * and load to show that nothing more changes. The folder tests work on real directories, where
 * each step depends on what the earlier ones left on disk.
 */
#include "ProjectFixtures.h"

#include "base/Json.h"
#include "projects/LocalProject.h"
#include "projects/ManagedProjectFolders.h"
#include "projects/SavedProjectCommand.h"
#include "store/History.h"
#include "store/LegacyProjectMigration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <sys/stat.h>

using namespace projecttest;

namespace {

// Dereferences the parse result unchecked, so text has to be a URL that StoredUrl accepts.
StoredUrl url(const char* text)
{
    return *StoredUrl::parse(QString::fromLatin1(text));
}

TEST(LocalProjectFolders, UniqueFoldersKeepTheFirstOfEachPath)
{
    // Three spellings of /w/app count as one path, since the trailing slash and the "." component
    // are disregarded. The first spelling survives unchanged, and the https entry is left out.
    EXPECT_EQ(LocalProject::uniqueFolders({url("file:///w/app/"), url("file:///w/app"), url("https://example.com/w"),
                                           url("file:///w/./app"), url("file:///w/lib")}),
              (QList<StoredUrl>{url("file:///w/app/"), url("file:///w/lib")}));
    EXPECT_TRUE(LocalProject::uniqueFolders({}).isEmpty());
    LocalProject project;
    project.managedFolder = url("file:///m/p/");
    EXPECT_EQ(project.workingFolders(), QList<StoredUrl>{url("file:///m/p/")});
    // The managed folder is still set here, yet it is not returned: it stands in for an empty
    // folder list and is not added to a filled one.
    project.folders = {url("file:///w/a/")};
    EXPECT_EQ(project.workingFolders(), QList<StoredUrl>{url("file:///w/a/")});
    EXPECT_TRUE(LocalProject{}.workingFolders().isEmpty());
}

TEST(LocalProjectJson, WritesOnlyPresentKeysAndReadsStrictly)
{
    LocalProject project{QUuid::createUuid(), QStringLiteral("站点"), {}, std::nullopt, std::nullopt};
    // Unset optionals write no key, while the empty folder list does. QJsonObject::keys() is
    // sorted, hence the alphabetical order.
    EXPECT_EQ(project.toJson().keys(), (QStringList{"folders", "id", "name"}));
    EXPECT_EQ(LocalProject::fromJson(project.toJson()), project);

    const auto parse = [](const char* text) { return QJsonDocument::fromJson(text).object(); };
    // An explicit null reads as an absent symbol, and a lower-case id is accepted but written back
    // in upper case.
    const LocalProject read =
        LocalProject::fromJson(parse(R"({"id":"a1111111-2222-4333-8444-555555555555","name":"n","folders":[],"symbol":null})"));
    EXPECT_FALSE(read.symbol.has_value());
    EXPECT_EQ(json::idString(read.id), QStringLiteral("A1111111-2222-4333-8444-555555555555"));
    // The folders key is required: the record above passes with an empty array, this one fails
    // without the key.
    EXPECT_THROW(LocalProject::fromJson(parse(R"({"id":"A1111111-2222-4333-8444-555555555555","name":"n"})")), JsonDecodeError);
    EXPECT_THROW(SavedProjectCommand::fromJson(parse(R"({"id":"A1111111-2222-4333-8444-555555555555","directory":"file:///w/","command":"make"})")),
                 JsonDecodeError);
    // A broken record fails the whole history.
    EXPECT_THROW(History::fromJson(parse(R"({"conversations":[],"runs":[],"files":[],"projects":[{"id":"x","name":"n","folders":[]}]})")),
                 JsonDecodeError);
}

TEST(LegacyProjects, MigrateOnceFromTheOlderFolderFields)
{
    History history;
    // The older list knows only app, spelled without the final slash that the conversation and the
    // directory use. Migration has to match those by path and add site from its conversation.
    history.projectFolders = QList<StoredUrl>{url("file:///w/app")};
    Conversation inApp;
    inApp.id = QUuid::createUuid();
    inApp.projectFolder = url("file:///w/app/");
    Conversation inSite;
    inSite.id = QUuid::createUuid();
    inSite.projectFolder = url("file:///w/site");
    Conversation loose;
    loose.id = QUuid::createUuid();
    history.conversations = {inApp, inSite, loose};
    history.directory = url("file:///w/app/");

    legacyprojects::migrate(history);
    ASSERT_TRUE(history.projects.has_value());
    // The directory names app a third time and must not add another project.
    ASSERT_EQ(history.projects->size(), 2);
    EXPECT_EQ(history.projects->at(0).name, QStringLiteral("app"));
    EXPECT_EQ(history.projects->at(1).name, QStringLiteral("site"));
    EXPECT_EQ(history.conversations.at(0).projectID, history.projects->at(0).id);
    EXPECT_EQ(history.conversations.at(1).projectID, history.projects->at(1).id);
    EXPECT_FALSE(history.conversations.at(2).projectID.has_value());

    // The second run starts from loaded data, so the list of projects has to survive saving for
    // the history to stay equal.
    const History saved = History::fromJson(history.toJson());
    History again = saved;
    legacyprojects::migrate(again);
    EXPECT_EQ(again, saved);

    History empty;
    legacyprojects::migrate(empty);
    // With nothing to convert, projects is still set, to an empty list.
    EXPECT_EQ(empty.projects, QList<LocalProject>{});
}

TEST(ManagedFolders, SafeNames)
{
    EXPECT_EQ(ManagedProjectFolders::safeName(QStringLiteral("a/b:c\\d")), QStringLiteral("a-b-c-d"));
    EXPECT_EQ(ManagedProjectFolders::safeName(QStringLiteral(" ..report.. ")), QStringLiteral("report"));
    // Once dots and spaces are stripped nothing is left, so the fallback name is used.
    EXPECT_EQ(ManagedProjectFolders::safeName(QStringLiteral("..")), QStringLiteral("项目"));
    EXPECT_EQ(ManagedProjectFolders::safeName(QStringLiteral("   ")), QStringLiteral("项目"));
    // U+9879 takes three bytes in UTF-8: 100 of them make 300 bytes, the 73 kept make 219, and a
    // 74th would make 222.
    EXPECT_EQ(ManagedProjectFolders::safeName(QString(100, QChar(0x9879))), QString(73, QChar(0x9879)));
}

TEST(ManagedFolders, ReserveWithSuffixesAndTakeBackOnlyTheEmptyCreatedFolder)
{
    Folder home;
    const ManagedProjectFolders managed(home.path(QStringLiteral("Documents/Tamsel")));
    EXPECT_EQ(managed.suggested(QStringLiteral("Site")).localPath(), home.path(QStringLiteral("Documents/Tamsel/Site")));
    const ManagedProjectFolders::Reservation first = managed.reserve(QStringLiteral("Site"));  // creates the root too
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(home.path(QStringLiteral("Documents/Tamsel"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    home.mkdir(QStringLiteral("Documents/Tamsel/Site-2"));
    // Site and Site-2 both exist now, so the suffix moves on to 3. The reserve() below still gets
    // Site-3, so suggesting a name does not take it.
    EXPECT_EQ(managed.suggested(QStringLiteral("Site")).localPath(), home.path(QStringLiteral("Documents/Tamsel/Site-3")));
    const ManagedProjectFolders::Reservation third = managed.reserve(QStringLiteral("Site"));
    EXPECT_EQ(third.url().localPath(), home.path(QStringLiteral("Documents/Tamsel/Site-3")));
    ASSERT_EQ(::stat(QFile::encodeName(third.url().localPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(managed.isPresent(third.url()));

    home.write(QStringLiteral("Documents/Tamsel/Site/kept.txt"), "x");
    first.rollbackIfEmpty();
    EXPECT_TRUE(QFileInfo::exists(first.url().localPath()));
    // The same name on a new folder (the old one kept elsewhere, so the inode differs).
    QDir().rename(third.url().localPath(), home.path(QStringLiteral("moved")));
    QDir().mkdir(third.url().localPath());
    // The folder is empty and at the reserved path, so only its identity can keep it from being
    // removed.
    third.rollbackIfEmpty();
    EXPECT_TRUE(QFileInfo::exists(third.url().localPath()));

    home.link(home.path(QStringLiteral("Documents/Tamsel/Site")), QStringLiteral("Documents/Tamsel/Linked"));
    // A link is not accepted as a present folder, although its target is a real one.
    EXPECT_FALSE(managed.isPresent(StoredUrl::fromLocalPath(home.path(QStringLiteral("Documents/Tamsel/Linked")), true)));
    EXPECT_FALSE(managed.isPresent(StoredUrl::fromLocalPath(home.path(QStringLiteral("Documents/Tamsel/Site/x")), true)));

    Folder other;
    other.mkdir(QStringLiteral("real"));
    other.mkdir(QStringLiteral("Documents"));
    other.link(other.path(QStringLiteral("real")), QStringLiteral("Documents/Tamsel"));
    const ManagedProjectFolders linkedRoot(other.path(QStringLiteral("Documents/Tamsel")));
    // The plain call is wrapped in a coroutine because messageOf is given a task. Taking the
    // object as a parameter keeps a copy in the coroutine's frame.
    const QString message = messageOf([](ManagedProjectFolders m) -> QCoro::Task<> {
        m.reserve(QStringLiteral("x"));
        co_return;
    }(linkedRoot));
    EXPECT_TRUE(message.startsWith(QStringLiteral("无法使用项目目录「") + other.path(QStringLiteral("Documents/Tamsel")) +
                                   QStringLiteral("」。")))
        << message.toStdString();
}

}  // namespace
