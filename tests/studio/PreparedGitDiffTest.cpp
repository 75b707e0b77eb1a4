/*
 * Checks that git text prepared for the context chip is sent only while it still holds. A test
 * builds a repository, has the text prepared, changes one thing and compares what is sent with a
 * fresh git run. As equal text does not tell where it came from, the counts made() and taken()
 * show whether a prepared text was used; they are read as differences around a step. The tests
 * clear the prepared text at both ends, since it outlives a single test. A second table holds
 * repositories for which no text is prepared.
 */
#include "OwnGitHome.h"
#include "base/Async.h"
#include "platform/AppPaths.h"
#include "projects/ProjectFixtures.h"
#include "projects/git/GitListingCache.h"
#include "projects/git/GitSessions.h"
#include "studio/PreparedGitDiff.h"
#include "studio/StudioContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

// The chip's text made ahead of a send is sent only while the work tree, the
// repository and the user's git files are as they were when it began; any
// change made meanwhile gives the text as git gives it at the send.
namespace {

using projecttest::Folder;

using studiotest::OwnHome;

// Its times set back, as a file the user saved a while ago.
void settle(const QString& path)
{
    struct utimbuf times {};
    times.actime = times.modtime = ::time(nullptr) - 30;
    ::utime(QFile::encodeName(path).constData(), &times);
}

// A repository with a changed file, a staged one, an untracked one and an ignored folder.
struct Repository {
    // Stands first because members are built in order: HOME has to point to the empty home before
    // the constructor runs git, and it is put back after the folders are gone.
    OwnHome home;
    Folder folder;
    Folder outside;
    QString root = QFileInfo(folder.path()).canonicalFilePath();

    Repository()
    {
        folder.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        folder.write(QStringLiteral("src/a.txt"), "one\ntwo\nthree\n");
        folder.write(QStringLiteral("src/s.txt"), "staged before\n");
        folder.write(QStringLiteral(".gitignore"), "out/\n");
        folder.git({QStringLiteral("add"), QStringLiteral("-A")});
        folder.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        folder.write(QStringLiteral("src/a.txt"), "one\nTWO\nthree\n");
        folder.write(QStringLiteral("src/s.txt"), "staged after\n");
        folder.git({QStringLiteral("add"), QStringLiteral("src/s.txt")});
        folder.write(QStringLiteral("notes/new.txt"), "new\n");
        folder.write(QStringLiteral("out/run/log.txt"), "logged\n");
        // A link git keeps as a link: what it points to is not the work tree's.
        outside.write(QStringLiteral("shared/s.txt"), "outside\n");
        folder.link(outside.path(QStringLiteral("shared")), QStringLiteral("linked"));
        folder.git({QStringLiteral("add"), QStringLiteral("linked")});
        // The user's attributes file exists from the start, while git/ignore does not, so one row
        // can change a file and another can make one.
        QDir().mkpath(apppaths::configHome() + QStringLiteral("/git"));
        QFile attributes(apppaths::configHome() + QStringLiteral("/git/attributes"));
        EXPECT_TRUE(attributes.open(QIODevice::WriteOnly));
        attributes.write("*.bin binary\n");
        // Closed before its times are set: a flush after that would give the file a new
        // modification time.
        attributes.close();
        settle(attributes.fileName());
        // Files changed just before a listing are never relied on.
        QThread::msleep(1100);
    }

    // Asks git afresh as the measure for a send, without counting as a taken text.
    QString now() const { return async::runBlocking(StudioContext::gitDiffNow(root, CancellationToken::none())); }
};

StudioContext contextOf(const Repository& r)
{
    StudioContext context;
    context.folder = QUrl::fromLocalFile(r.root);
    context.roots = {*context.folder};
    return context;
}

// Prepares the chip's text and waits until it is made.
bool prepared(const StudioContext& context)
{
    // Read before the start, since a fast preparation could otherwise be counted already, and the
    // wait would run its full 30 seconds and fail. qWaitFor keeps the event loop running
    // meanwhile.
    const qint64 before = preparedgitdiff::made();
    context.prepareGitDiff();
    return QTest::qWaitFor([&] { return preparedgitdiff::made() > before; }, 30000);
}

void git(const Repository& r, const QStringList& arguments)
{
    r.folder.git(arguments);
}

struct ChangeRow {
    const char* name;
    std::function<void(Repository&)> change;
    // The text made ahead still holds after the change.
    bool stillHolds;
};

// The rows that still hold touch only what git does not report: nothing, the ignored out folder,
// or the target of a link. The other rows must change the chip's text, or the test fails them as
// proving nothing. TWO becoming TwO keeps the file's size, so a comparison of sizes would miss it.
const ChangeRow kChanges[] = {
    {"Nothing", [](Repository&) {}, true},
    {"AFileInAnIgnoredFolder", [](Repository& r) { r.folder.write(QStringLiteral("out/run/log.txt"), "logged again\n"); },
     true},
    {"AFolderMadeInAnIgnoredFolder", [](Repository& r) { r.folder.mkdir(QStringLiteral("out/run/deeper")); }, true},
    {"AFileInAFolderALinkNames",
     [](Repository& r) { r.outside.write(QStringLiteral("shared/s.txt"), "outside, changed\n"); }, true},
    {"TheChangedFileAgainAtItsSize",
     [](Repository& r) { r.folder.write(QStringLiteral("src/a.txt"), "one\nTwO\nthree\n"); }, false},
    {"AFileMadeInANewFolder", [](Repository& r) { r.folder.write(QStringLiteral("notes/more/b.txt"), "b\n"); }, false},
    {"TheUntrackedFileRemoved", [](Repository& r) { QFile::remove(r.folder.path(QStringLiteral("notes/new.txt"))); },
     false},
    {"TheChangedFileMadeRunnable",
     [](Repository& r) { ::chmod(QFile::encodeName(r.folder.path(QStringLiteral("src/a.txt"))).constData(), 0755); },
     false},
    {"TheChangedFileStaged", [](Repository& r) { git(r, {QStringLiteral("add"), QStringLiteral("src/a.txt")}); },
     false},
    {"ACommit",
     [](Repository& r) {
         // Commits what is staged, s.txt and the link, and leaves a.txt changed, so the chip loses
         // the staged part alone.
         git(r, {QStringLiteral("-c"), QStringLiteral("user.name=t"), QStringLiteral("-c"),
                 QStringLiteral("user.email=t@example.invalid"), QStringLiteral("commit"), QStringLiteral("-q"),
                 QStringLiteral("-m"), QStringLiteral("s")});
     },
     false},
    {"TheIgnoreRulesNoLongerIgnoringOut", [](Repository& r) { r.folder.write(QStringLiteral(".gitignore"), "none/\n"); },
     false},
    {"TheRepositorysAttributes",
     [](Repository& r) { r.folder.write(QStringLiteral(".git/info/attributes"), "*.txt -diff\n"); }, false},
    {"TheRepositorysConfiguration",
     [](Repository& r) { git(r, {QStringLiteral("config"), QStringLiteral("diff.context"), QStringLiteral("0")}); },
     false},
    {"TheUsersAttributes",
     [](Repository&) {
         // Git treats files marked -diff as binary, so the +TWO line leaves the text although no
         // file of the work tree changed.
         QFile attributes(apppaths::configHome() + QStringLiteral("/git/attributes"));
         ASSERT_TRUE(attributes.open(QIODevice::WriteOnly | QIODevice::Truncate));
         attributes.write("*.txt -diff\n");
     },
     false},
    {"TheUsersIgnoreFileMade",
     [](Repository&) {
         // The file was absent when the text was made, so its absence has to count as part of the
         // state. The rule then hides notes/new.txt.
         QFile ignore(apppaths::configHome() + QStringLiteral("/git/ignore"));
         ASSERT_TRUE(ignore.open(QIODevice::WriteOnly));
         ignore.write("notes/\n");
     },
     false},
    {"TheFolderReplacedAtItsPath",
     [](Repository& r) {
         const QString aside = r.root + QStringLiteral(".aside");
         ASSERT_TRUE(QFile::rename(r.root, aside));
         ASSERT_TRUE(QDir().mkpath(r.root));
         // The moved files keep their contents and times; only the folder at the root path is a
         // new one. notes and linked are left behind, so the untracked file is gone and the link
         // shows as deleted.
         for (const QString& name : {QStringLiteral(".git"), QStringLiteral(".gitignore"), QStringLiteral("src"),
                                     QStringLiteral("out")})
             ASSERT_TRUE(QFile::rename(aside + u'/' + name, r.root + u'/' + name));
         QDir(aside).removeRecursively();
     },
     false},
};

class PreparedGitDiffChange : public testing::TestWithParam<ChangeRow> {};

TEST_P(PreparedGitDiffChange, TheSendGivesWhatTheWorkTreeHolds)
{
    const ChangeRow& row = GetParam();
    preparedgitdiff::clear();
    Repository r;
    const StudioContext context = contextOf(r);
    const QString before = r.now();
    ASSERT_TRUE(before.contains(QStringLiteral("+TWO"))) << before.toStdString();
    ASSERT_TRUE(prepared(context));
    row.change(r);
    const qint64 taken = preparedgitdiff::taken();
    const QString sent = async::runBlocking(context.gitDiff());
    EXPECT_EQ(sent, r.now());
    // Read after the change and before the send, taken tells the two ways apart: from 5, a text
    // that still holds gives 6, and one that does not stays at 5 because git ran at the send.
    EXPECT_EQ(preparedgitdiff::taken(), taken + (row.stillHolds ? 1 : 0));
    if (!row.stillHolds)
        EXPECT_NE(sent, before) << "the change does not show in the chip: the row proves nothing";
    preparedgitdiff::clear();
}

INSTANTIATE_TEST_SUITE_P(Rows, PreparedGitDiffChange, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<ChangeRow>& info) { return std::string(info.param.name); });

struct UnwatchedRow {
    const char* name;
    std::function<void(Repository&)> make;
};

const UnwatchedRow kUnwatched[] = {
    {"ARepositoryInside",
     [](Repository& r) {
         r.folder.mkdir(QStringLiteral("vendor/inner"));
         r.folder.git({QStringLiteral("init"), QStringLiteral("-q")}, QStringLiteral("vendor/inner"));
     }},
    {"MoreFoldersThanAreWatched",
     [](Repository& r) {
         for (int i = 0; i < 4100; ++i)
             r.folder.mkdir(QStringLiteral("wide/f%1").arg(i));
         // Git does not report empty folders, so one file is needed for wide to show in the text.
         r.folder.write(QStringLiteral("wide/f0/x.txt"), "x\n");
     }},
};

class PreparedGitDiffUnwatched : public testing::TestWithParam<UnwatchedRow> {};

TEST_P(PreparedGitDiffUnwatched, IsMadeAtTheSend)
{
    preparedgitdiff::clear();
    Repository r;
    GetParam().make(r);
    const StudioContext context = contextOf(r);
    const qint64 made = preparedgitdiff::made();
    const qint64 taken = preparedgitdiff::taken();
    // prepared() is not used here: no text gets made, so it would wait out its 30 seconds and
    // fail.
    context.prepareGitDiff();
    EXPECT_EQ(async::runBlocking(context.gitDiff()), r.now());
    // Neither count moves: no text was made ahead, and the send got its own from git.
    EXPECT_EQ(preparedgitdiff::made(), made);
    EXPECT_EQ(preparedgitdiff::taken(), taken);
    preparedgitdiff::clear();
}

INSTANTIATE_TEST_SUITE_P(Rows, PreparedGitDiffUnwatched, testing::ValuesIn(kUnwatched),
                         [](const testing::TestParamInfo<UnwatchedRow>& info) { return std::string(info.param.name); });

// A send while the text is still being made waits for it, and one after a pause (the confinement gone) takes it.
TEST(PreparedGitDiff, ASendWaitsForTheTextBeingMadeAndTakesItAfterAPause)
{
    preparedgitdiff::clear();
    gitlisting::clear();
    gitsessions::clear();
    Repository r;
    const StudioContext context = contextOf(r);
    const qint64 taken = preparedgitdiff::taken();
    context.prepareGitDiff();
    // No wait stands between the start and the send. The count rising by one shows that the send
    // took the text in the making and did not run git beside it.
    EXPECT_EQ(async::runBlocking(context.gitDiff()), r.now());
    EXPECT_EQ(preparedgitdiff::taken(), taken + 1);
    gitsessions::clear();
    // The work tree is unchanged, so the same text is taken a second time: a send does not use it
    // up, and it does not depend on the sessions just cleared.
    EXPECT_EQ(async::runBlocking(context.gitDiff()), r.now());
    EXPECT_EQ(preparedgitdiff::taken(), taken + 2);
    preparedgitdiff::clear();
}

}  // namespace
