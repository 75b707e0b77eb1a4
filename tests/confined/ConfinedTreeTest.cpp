// What a confined run's working folders hold when it starts, walked without
// following a link: every rule that lets the scan vouch for a folder (and so
// lets a run go without a card) has a row here.
#include "projects/ProjectFixtures.h"
#include "support/OutsideFolder.h"

#include "confined/ConfinedCommand.h"
#include "confined/ConfinedTree.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace projecttest;

namespace {

// canonicalPath resolves the links on the way to the folder, so a path the tests build from it can
// be compared letter for letter with what the scan records.
QString canonical(const Folder& folder)
{
    return QDir(folder.path()).canonicalPath();
}

TEST(ConfinedTree, NeverWalksThroughALinkToAFolder)
{
    // The project holds two entries, a.txt and the link, against a limit of 10. Walking through
    // the link would add 41 more, the 40 plain files and .env, and the scan would then give
    // nothing at all.
    Folder project;
    testsupport::OutsideFolder outside;
    ASSERT_TRUE(outside.isValid());
    for (int i = 0; i < 40; ++i)
        outside.write(QStringLiteral("f%1").arg(i), "x");
    outside.write(QStringLiteral(".env"), "SECRET=1\n");
    project.write(QStringLiteral("a.txt"), "a");
    project.link(outside.path(), QStringLiteral("linked"));
    const std::optional<ConfinedTree> tree = ConfinedTree::scan({canonical(project)}, 10);
    ASSERT_TRUE(tree);  // the 41 entries behind the link are not counted
    EXPECT_TRUE(tree->entries().isEmpty());
    // The link is not recorded as a folder under its own path either.
    EXPECT_FALSE(tree->folder(QFile::encodeName(canonical(project) + QStringLiteral("/linked"))));
}

TEST(ConfinedTree, CountsEveryEntryAgainstTheLimit)
{
    Folder project;
    // Six folders with one file in each make 12 entries, the project folder itself not counted. A
    // limit of 12 is still met; at 11 the scan gives no tree rather than a shortened one.
    for (int i = 0; i < 6; ++i)
        project.write(QStringLiteral("d%1/f").arg(i), "x");
    EXPECT_TRUE(ConfinedTree::scan({canonical(project)}, 12));
    EXPECT_FALSE(ConfinedTree::scan({canonical(project)}, 11));
}

TEST(ConfinedTree, RecordsTheFoldersAndTheSensitiveEntries)
{
    Folder project;
    project.write(QStringLiteral("src/.env.local"), "K=1\n");
    project.write(QStringLiteral("src/lib/x.c"), "");
    project.write(QStringLiteral(".git/config"), "");
    const QString root = canonical(project);
    const std::optional<ConfinedTree> tree = ConfinedTree::scan({root}, 100);
    ASSERT_TRUE(tree);
    QStringList paths;
    for (const ConfinedTree::Entry& entry : tree->entries())
        paths.append(entry.path);
    // Sorted, so the test does not depend on the order in which the scan meets the entries.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{root + QStringLiteral("/.git"), root + QStringLiteral("/src/.env.local")}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(root + QStringLiteral("/src/lib")).constData(), &info), 0);
    // A folder is known by device and inode as well as by path, so another folder put at the same
    // path can be told from it.
    EXPECT_EQ(tree->folder(QFile::encodeName(root + QStringLiteral("/src/lib"))), (ConfinedTree::Identity{info.st_dev, info.st_ino}));
    // src holds .env.local directly, while src/lib beside it holds only x.c: the answer belongs to
    // each folder and does not spread to its siblings.
    EXPECT_TRUE(tree->holdsSensitive(QFile::encodeName(root + QStringLiteral("/src"))));
    EXPECT_FALSE(tree->holdsSensitive(QFile::encodeName(root + QStringLiteral("/src/lib"))));
    // Nothing below a sensitive entry is looked at.
    EXPECT_FALSE(tree->folder(QFile::encodeName(root + QStringLiteral("/.git"))));
}

// One way to make a folder the scan must refuse. prepare fills an empty project, and PrintTo has
// googletest show the row by its name.
struct UnvouchedRow {
    const char* name;
    std::function<void(const Folder&)> prepare;
    friend void PrintTo(const UnvouchedRow& row, std::ostream* out) { *out << row.name; }
};

class Unvouched : public testing::TestWithParam<UnvouchedRow> {};

// A folder the scan cannot vouch for makes the run ask for a card, never run with nothing covered.
TEST_P(Unvouched, FoldersMakeTheRunAskForACard)
{
    Folder project;
    GetParam().prepare(project);
    EXPECT_FALSE(ConfinedTree::scan({canonical(project)}, confinedcommand::kEntryLimit));
    // The scan's half is checked on every machine; prepare is asked only where a confined run is
    // possible.
    const bool confined = async::runBlocking(confinedcommand::available());
    if (confined)
        EXPECT_FALSE(async::runBlocking(confinedcommand::prepare({canonical(project)})));
    // This stands before the skip because GTEST_SKIP returns from the test, and the folder would
    // then be left behind.
    QProcess::execute(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), project.path()});  // names Qt cannot carry
    if (!confined)
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here: the run's half was not tried";
}

INSTANTIATE_TEST_SUITE_P(
    ConfinedTree, Unvouched,
    testing::Values(UnvouchedRow{"TooDeep",
                                 [](const Folder& f) {
                                     // One d and kMaxDepth + 1 more make kMaxDepth + 2 nested
                                     // folders below the project.
                                     QString path = QStringLiteral("d");
                                     for (int i = 0; i < ConfinedTree::kMaxDepth + 1; ++i)
                                         path += QStringLiteral("/d");
                                     f.mkdir(path);
                                 }},
                    UnvouchedRow{"PathTooLong",
                                 [](const Folder& f) {
                                     // Twenty names of 200 letters with 19 slashes make 4019
                                     // characters, before the project's own path is added. Each
                                     // single name stays under the usual limit of 255 bytes, so it
                                     // is the whole path that is too long.
                                     QString path = QString(200, u'n');
                                     for (int i = 0; i < 19; ++i)
                                         path += u'/' + QString(200, u'n');
                                     f.mkdir(path);
                                 }},
                    UnvouchedRow{"ASensitiveNameThatIsNoText",
                                 [](const Folder& f) {
                                     // The byte 0xff never occurs in UTF-8, so the path is put
                                     // together as bytes and made with ::mkdir instead of going
                                     // through QString.
                                     const QByteArray odd = QFile::encodeName(f.path()) + "/\xff";
                                     ::mkdir(odd.constData(), 0700);
                                     ::mkdir((odd + "/.git").constData(), 0700);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes keep an ordinary user out (the test runs again as one when run as root).
TEST(ConfinedTree, AnUnreadableFolderCannotBeVouchedFor)
{
    // Root could list the closed folder in spite of its mode, and the expectation below would
    // fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file modes do not keep root out; ConfinedLayerAsUser runs this as an ordinary user";
    Folder project;
    project.write(QStringLiteral("closed/.git/config"), "");
    ::chmod(QFile::encodeName(project.path(QStringLiteral("closed"))).constData(), 0);
    // With mode 0 the folder cannot be listed, so the .git in it stays unseen. The whole scan must
    // fail instead of leaving the folder out. The mode is given back afterwards so that the
    // contents can be removed.
    EXPECT_FALSE(ConfinedTree::scan({canonical(project)}, 1000));
    ::chmod(QFile::encodeName(project.path(QStringLiteral("closed"))).constData(), 0700);
}

}  // namespace
