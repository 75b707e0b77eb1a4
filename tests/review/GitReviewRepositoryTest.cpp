/*
 * Runs GitReviewRepository against real git repositories that the tests build themselves. A test
 * writes and commits files through the fixture, edits them, loads a snapshot of the pending
 * changes, and then asks that snapshot for patches, staging or a review prompt. Asynchronous
 * results are waited for with runBlocking, and errors are read back as message text. The outcome
 * is compared with what git reports or with a second snapshot. A snapshot keeps the list it was
 * loaded with, so a test loads again after changing the repository, except where a stale snapshot
 * is the point.
 */
#include "review/GitReviewRepository.h"

#include "projects/ProjectFixtures.h"

#include "base/Async.h"
#include "base/Errors.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using projecttest::Folder;
using projecttest::messageOf;

// A repository made by the test, with git run directly for set-up and checks.
struct Repo : Folder {
    Repo()
    {
        // Naming the branch keeps the fixture independent of the init.defaultBranch setting of the
        // machine.
        git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    }
    void commitAll()
    {
        // With -A the commit takes in new, edited and deleted files alike. Something must have
        // changed beforehand, since git refuses an empty commit.
        git({QStringLiteral("add"), QStringLiteral("-A")});
        git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
    }
    // Git reports the top folder with symbolic links resolved, so the plain path could differ from
    // it where the temporary folder is reached through a link.
    QString top() const { return QFileInfo(path()).canonicalFilePath(); }
    // What git prints on standard output.
    QString read(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(path());
        process.start(QStringLiteral("/usr/bin/git"), arguments);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(process.waitForFinished(30000));
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    GitReviewRepository load(const QString& relative = {}) const
    {
        return async::runBlocking(GitReviewRepository::load(path(relative)));
    }
};

// Points the temporary folder at a fresh one for the test, to see what is left in it.
struct TemporaryRoot {
    QTemporaryDir dir;
    // Members are initialised before the constructor's body runs, so the folder is made under the
    // old TMPDIR and the old value is saved before it is replaced.
    QByteArray previous = qgetenv("TMPDIR");
    TemporaryRoot() { qputenv("TMPDIR", dir.path().toUtf8()); }
    // The body runs before dir is destroyed, so TMPDIR stops naming the folder before it is
    // removed. The variable belongs to the whole process and would otherwise reach later tests.
    ~TemporaryRoot() { qputenv("TMPDIR", previous); }
    // Hidden entries count as leftovers too; "." and ".." are left out because they are in any
    // folder.
    bool empty() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty(); }
};

// Gives the index letter first and the working tree letter second, as git's short status does:
// "MM" is changed on both sides, " M" in the working tree only.
QString status(const GitChange& change)
{
    return QString(change.index) + change.working;
}

// Keyed by path, so that a comparison does not depend on the order of the listing.
QMap<QString, QString> statuses(const GitReviewRepository& repository)
{
    QMap<QString, QString> map;
    for (const GitChange& change : repository.changes)
        map.insert(change.path, status(change));
    return map;
}

// The result refers into the repository's own list, so the repository must outlive it. For a path
// that is not listed the test is marked failed and a static empty change is returned, which keeps
// the reference valid.
const GitChange& changeOf(const GitReviewRepository& repository, const QString& path)
{
    for (const GitChange& change : repository.changes) {
        if (change.path == path)
            return change;
    }
    static GitChange none;
    ADD_FAILURE() << "not listed: " << path.toStdString();
    return none;
}

QList<GitPatchSection> sections(const GitReviewRepository& repository, const QString& path)
{
    return async::runBlocking(repository.patchSections(changeOf(repository, path)));
}

// Puts the kinds of change side by side in one repository, under names with spaces, Chinese
// characters and "*". Git reads "*" in a path argument as a pattern unless told otherwise, so a
// wrongly passed name would show up as extra sections.
TEST(GitReviewRepository, ListsEveryKindOfChangeWithLiteralPaths)
{
    Repo repo;
    repo.write(QStringLiteral("mm.txt"), "one\ntwo\n");
    repo.write(QStringLiteral("old name.txt"), "moved\n");
    repo.write(QStringLiteral("gone.txt"), "bye\n");
    repo.commitAll();
    EXPECT_TRUE(repo.load().changes.isEmpty());

    // The index receives two→zwei and the working tree then adds one→eins. Each side therefore has
    // a line of its own, and the two patches can be told apart below.
    repo.write(QStringLiteral("mm.txt"), "one\nzwei\n");
    repo.git({QStringLiteral("add"), QStringLiteral("mm.txt")});
    repo.write(QStringLiteral("mm.txt"), "eins\nzwei\n");
    repo.write(QStringLiteral("ad.txt"), "added\n");
    repo.git({QStringLiteral("add"), QStringLiteral("ad.txt")});
    // Staged as new and then removed from disk only, which gives "AD": added in the index, deleted
    // in the working tree.
    QFile::remove(repo.path(QStringLiteral("ad.txt")));
    // A rename is expected as two records, "D " for the old name and "A " for the new one, so each
    // path can be selected by itself.
    repo.git({QStringLiteral("mv"), QStringLiteral("old name.txt"), QStringLiteral("新 名*.txt")});
    QFile::remove(repo.path(QStringLiteral("gone.txt")));
    repo.write(QStringLiteral("untracked dir/汉字 *.md"), "new\n");
    repo.write(QStringLiteral("*"), "star\n");

    const GitReviewRepository repository = repo.load();
    EXPECT_EQ(repository.root, repo.top());
    EXPECT_FALSE(repository.truncated);
    const QMap<QString, QString> expected{
        {QStringLiteral("mm.txt"), QStringLiteral("MM")},
        {QStringLiteral("ad.txt"), QStringLiteral("AD")},
        {QStringLiteral("old name.txt"), QStringLiteral("D ")},
        {QStringLiteral("新 名*.txt"), QStringLiteral("A ")},
        {QStringLiteral("gone.txt"), QStringLiteral(" D")},
        {QStringLiteral("untracked dir/汉字 *.md"), QStringLiteral("??")},
        {QStringLiteral("*"), QStringLiteral("??")},
    };
    EXPECT_EQ(statuses(repository), expected);

    // A file changed on both sides has two sections, the index one first. Code that takes the
    // first section to reach the staged part relies on this order.
    const QList<GitPatchSection> mm = sections(repository, QStringLiteral("mm.txt"));
    ASSERT_EQ(mm.size(), 2);
    EXPECT_EQ(mm.at(0).side, GitPatchSide::index);
    EXPECT_EQ(mm.at(1).side, GitPatchSide::working);
    EXPECT_TRUE(mm.at(0).raw.contains(QStringLiteral("-two\n+zwei\n")));
    EXPECT_TRUE(mm.at(1).raw.contains(QStringLiteral("-one\n+eins\n")));
    EXPECT_TRUE(mm.at(0).applyHeader && mm.at(1).applyHeader);
    const QString text = async::runBlocking(repository.diff(changeOf(repository, QStringLiteral("mm.txt"))));
    // The text form puts a heading before each section, 暂存区 for the index and 工作树 for the working
    // tree, and leaves the patches as they are.
    EXPECT_EQ(text, QStringLiteral("暂存区\n") + mm.at(0).raw + QStringLiteral("\n工作树\n") + mm.at(1).raw);

    const QList<GitPatchSection> ad = sections(repository, QStringLiteral("ad.txt"));
    ASSERT_EQ(ad.size(), 2);
    EXPECT_EQ(ad.at(0).modeChange, QStringLiteral("new file mode 100644"));
    EXPECT_EQ(ad.at(1).modeChange, QStringLiteral("deleted file mode 100644"));
    EXPECT_TRUE(ad.at(1).hunks.front().deletionsOnly);
    // Sections that add or delete the file carry no applyHeader, unlike the two edits of mm.txt
    // above.
    EXPECT_FALSE(ad.at(0).applyHeader || ad.at(1).applyHeader);

    // A literal "*" names only itself, not every file.
    const QList<GitPatchSection> star = sections(repository, QStringLiteral("*"));
    ASSERT_EQ(star.size(), 1);
    EXPECT_EQ(star.front().side, GitPatchSide::untracked);
    EXPECT_TRUE(star.front().canReviewLines);
    EXPECT_EQ(star.front().hunks.front().changedLines().front().text, QStringLiteral("star"));
    const QList<GitPatchSection> han = sections(repository, QStringLiteral("untracked dir/汉字 *.md"));
    ASSERT_EQ(han.size(), 1);
    // Git ends a name that contains spaces with a tab in this line. The Chinese characters must
    // appear as they are, not as quoted octal escapes.
    EXPECT_TRUE(han.front().raw.contains(QStringLiteral("+++ b/./untracked dir/汉字 *.md\t")));
    EXPECT_FALSE(han.front().applyHeader.has_value());

    const QList<GitPatchSection> renamed = sections(repository, QStringLiteral("新 名*.txt"));
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed.front().side, GitPatchSide::index);
    const QList<GitPatchSection> deleted = sections(repository, QStringLiteral("gone.txt"));
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.front().side, GitPatchSide::working);
}

// Loading from a subfolder narrows the list but not the naming: top.txt is changed and left out,
// while the paths that remain still start at the top of the repository.
TEST(GitReviewRepository, ASubfolderListsOnlyItsChangesRelativeToTheTop)
{
    Repo repo;
    repo.write(QStringLiteral("top.txt"), "a\n");
    repo.write(QStringLiteral("sub/in.txt"), "a\n");
    repo.commitAll();
    repo.write(QStringLiteral("top.txt"), "b\n");
    repo.write(QStringLiteral("sub/in.txt"), "b\n");
    repo.write(QStringLiteral("sub/deeper/new.txt"), "c\n");
    const GitReviewRepository repository = repo.load(QStringLiteral("sub"));
    EXPECT_EQ(repository.root, repo.top());
    // The new file is listed by its own path, not folded into an entry for the untracked folder
    // "sub/deeper/".
    EXPECT_EQ(statuses(repository), (QMap<QString, QString>{{QStringLiteral("sub/in.txt"), QStringLiteral(" M")},
                                                            {QStringLiteral("sub/deeper/new.txt"), QStringLiteral("??")}}));
    // The path from the top must also work for fetching the patch, although the load began in
    // "sub".
    EXPECT_EQ(sections(repository, QStringLiteral("sub/in.txt")).size(), 1);
}

TEST(GitReviewRepository, AFolderOutsideARepositoryFails)
{
    QTemporaryDir plain;
    const QString message = messageOf(GitReviewRepository::load(plain.path()));
    // The message is built from the failed command, its exit code and git's own error text. Git
    // exits with 128 on fatal errors.
    EXPECT_TRUE(message.startsWith(QStringLiteral("git rev-parse 执行失败\n退出码 128\n"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("not a git repository"))) << message.toStdString();
}

TEST(GitReviewRepository, AListingBeyondTheOutputLimitIsMarkedTruncated)
{
    Repo repo;
    // Long names fill the output with few files: 900 names of 129 characters are 116,100
    // characters before any status letters.
    const QString stem = QString(120, QLatin1Char('n'));
    for (int i = 0; i < 900; ++i)
        repo.write(QStringLiteral("%1-%2.txt").arg(stem).arg(i, 4, 10, QLatin1Char('0')), "x\n");
    const GitReviewRepository repository = repo.load();
    EXPECT_TRUE(repository.truncated);
    // The bounds show that the listing was cut, yet kept most of the files, without fixing the
    // exact limit here.
    EXPECT_GT(repository.changes.size(), 700);
    EXPECT_LT(repository.changes.size(), 900);
    for (const GitChange& change : repository.changes) {
        // The cut can fall inside a name, and such a partial record must be dropped, not listed as
        // a file that does not exist. A whole name is the stem plus 9 characters: "-", four digits
        // and ".txt".
        ASSERT_TRUE(change.path.endsWith(QStringLiteral(".txt"))) << change.path.toStdString();
        ASSERT_EQ(change.path.size(), stem.size() + 9);
    }
}

TEST(GitReviewRepository, AHunkIsStagedAndUnstagedInTheIndexOnly)
{
    Repo repo;
    QByteArray lines;
    for (int i = 1; i <= 30; ++i)
        lines += QByteArray::number(i) + '\n';
    repo.write(QStringLiteral("a.txt"), lines);
    repo.commitAll();
    QByteArray edited = lines;
    edited.replace("2\n3\n", "2\nthree\n").replace("27\n", "twenty-seven\n");
    repo.write(QStringLiteral("a.txt"), edited);

    // Set up after the repository exists, so that only what loading and staging leave behind is
    // counted.
    TemporaryRoot temporary;
    GitReviewRepository repository = repo.load();
    QList<GitPatchSection> shown = sections(repository, QStringLiteral("a.txt"));
    ASSERT_EQ(shown.size(), 1);
    ASSERT_EQ(shown.front().hunks.size(), 2);
    async::runBlocking(repository.applyHunk(QStringLiteral("a.txt"), shown.front(), 1));
    EXPECT_TRUE(temporary.empty());
    const QString cached = repo.read({QStringLiteral("diff"), QStringLiteral("--cached")});
    EXPECT_TRUE(cached.contains(QStringLiteral("-27\n+twenty-seven\n"))) << cached.toStdString();
    EXPECT_FALSE(cached.contains(QStringLiteral("three")));
    QFile file(repo.path(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Staging a hunk must write to the index only; the file keeps both edits byte for byte.
    EXPECT_EQ(file.readAll(), edited);

    // The staged hunk goes back out of the index.
    repository = repo.load();
    shown = sections(repository, QStringLiteral("a.txt"));
    ASSERT_EQ(shown.size(), 2);
    ASSERT_EQ(shown.front().side, GitPatchSide::index);
    // The same call unstages here, because the section's side decides the direction.
    async::runBlocking(repository.applyHunk(QStringLiteral("a.txt"), shown.front(), 0));
    EXPECT_TRUE(repo.read({QStringLiteral("diff"), QStringLiteral("--cached")}).isEmpty());
    EXPECT_TRUE(temporary.empty());
}

TEST(GitReviewRepository, AHunkIsRefusedOnceItsDiffChanged)
{
    Repo repo;
    repo.write(QStringLiteral("a.txt"), "one\ntwo\n");
    repo.write(QStringLiteral("b.txt"), "b\n");
    repo.commitAll();
    repo.write(QStringLiteral("a.txt"), "one\n2\n");
    repo.write(QStringLiteral("b.txt"), "B\n");
    TemporaryRoot temporary;
    const GitReviewRepository repository = repo.load();
    // Copied out of the returned list, which is gone at the end of the statement.
    const GitPatchSection shown = sections(repository, QStringLiteral("a.txt")).front();
    const GitPatchSection other = sections(repository, QStringLiteral("b.txt")).front();

    // The edit is on the same line as before but with other text, so a check of the path or line
    // number alone would miss it.
    repo.write(QStringLiteral("a.txt"), "one\nzwei\n");
    const QString changed = QStringLiteral("这处改动已经变化，请刷新后重新选择。");
    EXPECT_EQ(messageOf(repository.applyHunk(QStringLiteral("a.txt"), shown, 0)), changed);
    // Another file's section, an unknown hunk and an unlisted path are refused as well.
    EXPECT_EQ(messageOf(repository.applyHunk(QStringLiteral("a.txt"), other, 0)), changed);
    // The section does belong to b.txt, but it has a single hunk, so index 5 is out of range.
    EXPECT_EQ(messageOf(repository.applyHunk(QStringLiteral("b.txt"), other, 5)), changed);
    // An unlisted path has its own message even though the section does not fit either, so the
    // path is judged first.
    EXPECT_EQ(messageOf(repository.applyHunk(QStringLiteral("c.txt"), other, 0)), QStringLiteral("请从当前项目选择文件。"));
    // Committed elsewhere meanwhile: no fresh status record.
    repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-am"), QStringLiteral("elsewhere")});
    // The old snapshot still lists b.txt, so the refusal has to come from asking git again.
    EXPECT_EQ(messageOf(repository.applyHunk(QStringLiteral("b.txt"), other, 0)), changed);
    EXPECT_TRUE(repo.read({QStringLiteral("diff"), QStringLiteral("--cached")}).isEmpty());
    EXPECT_TRUE(temporary.empty());
}

TEST(GitReviewRepository, HunksStayStageableWithAutocrlf)
{
    Repo repo;
    repo.write(QStringLiteral("a.txt"), "one\ntwo\n");
    repo.commitAll();
    repo.git({QStringLiteral("config"), QStringLiteral("core.autocrlf"), QStringLiteral("true")});
    repo.write(QStringLiteral("a.txt"), "one\nzwei\n");
    const GitReviewRepository repository = repo.load();
    const QList<GitPatchSection> shown = sections(repository, QStringLiteral("a.txt"));
    ASSERT_EQ(shown.size(), 1);
    // With this setting git may warn about line endings on standard error. The patch must begin
    // with its header, with no warning mixed in.
    EXPECT_TRUE(shown.front().raw.startsWith(QStringLiteral("diff --git "))) << shown.front().raw.toStdString();
    ASSERT_TRUE(shown.front().applyHeader.has_value());
    async::runBlocking(repository.applyHunk(QStringLiteral("a.txt"), shown.front(), 0));
    EXPECT_TRUE(repo.read({QStringLiteral("diff"), QStringLiteral("--cached")}).contains(QStringLiteral("+zwei")));
}

TEST(GitReviewRepository, TheRepositoryConfigurationStartsNoProgram)
{
    Repo repo;
    repo.write(QStringLiteral("a.txt"), "one\n");
    // Assigns the "marker" diff driver to .txt files; without it git would not consult
    // diff.marker.textconv.
    repo.write(QStringLiteral(".gitattributes"), "*.txt diff=marker\n");
    repo.commitAll();
    // The script leaves a file named "ran" beside itself, whatever folder it is started from.
    repo.write(QStringLiteral("marker.sh"), "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    // Git could not start the script without the execute permission, and the test would then pass
    // without proving anything.
    QFile::setPermissions(repo.path(QStringLiteral("marker.sh")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // From here on the test runs no git command directly except these config calls, as another one
    // could start the script itself.
    for (const char* key : {"core.fsmonitor", "diff.external", "diff.marker.textconv"})
        repo.git({QStringLiteral("config"), QString::fromLatin1(key), repo.path(QStringLiteral("marker.sh"))});
    repo.write(QStringLiteral("a.txt"), "two\n");
    repo.write(QStringLiteral("new.txt"), "new\n");

    const GitReviewRepository repository = repo.load();
    const QList<GitPatchSection> tracked = sections(repository, QStringLiteral("a.txt"));
    ASSERT_EQ(tracked.size(), 1);
    // The real lines must be there: an external diff or a text conversion by this script would
    // have printed nothing.
    EXPECT_TRUE(tracked.front().raw.contains(QStringLiteral("-one\n+two\n")));
    EXPECT_EQ(sections(repository, QStringLiteral("new.txt")).size(), 1);
    async::runBlocking(repository.applyHunk(QStringLiteral("a.txt"), tracked.front(), 0));
    EXPECT_FALSE(QFile::exists(repo.path(QStringLiteral("ran"))));
}

TEST(GitReviewRepository, WholeFilesAreStagedAndUnstaged)
{
    // Before the first commit there is no HEAD to restore the index from, so unstaging has to work
    // without one.
    for (const bool withCommit : {false, true}) {
        SCOPED_TRACE(withCommit ? "with a commit" : "before the first commit");
        Repo repo;
        if (withCommit) {
            repo.write(QStringLiteral("base.txt"), "base\n");
            repo.commitAll();
        }
        repo.write(QStringLiteral("a b.txt"), "a\n");
        repo.write(QStringLiteral("c.txt"), "c\n");
        GitReviewRepository repository = repo.load();
        // The unlisted name must be passed over; git add would fail on a path that matches no
        // file.
        const QSet<QString> both{QStringLiteral("a b.txt"), QStringLiteral("c.txt"), QStringLiteral("unlisted.txt")};
        async::runBlocking(repository.setStaged(true, both));
        repository = repo.load();
        EXPECT_EQ(statuses(repository), (QMap<QString, QString>{{QStringLiteral("a b.txt"), QStringLiteral("A ")},
                                                                {QStringLiteral("c.txt"), QStringLiteral("A ")}}));
        async::runBlocking(repository.setStaged(false, {QStringLiteral("a b.txt")}));
        repository = repo.load();
        // Unstaging a newly added file makes it untracked again and leaves the other staged file
        // alone.
        EXPECT_EQ(statuses(repository), (QMap<QString, QString>{{QStringLiteral("a b.txt"), QStringLiteral("??")},
                                                                {QStringLiteral("c.txt"), QStringLiteral("A ")}}));
        // Untracked only: nothing to unstage, and no git run fails.
        async::runBlocking(repository.setStaged(false, {QStringLiteral("a b.txt")}));
        EXPECT_TRUE(QFile::exists(repo.path(QStringLiteral("a b.txt"))));
    }
}

TEST(GitReviewRepository, ReviewPromptJoinsFileDiffsWithinTheLimit)
{
    Repo repo;
    repo.write(QStringLiteral("a.txt"), "a\n");
    repo.write(QStringLiteral("b.txt"), "b\n");
    repo.write(QStringLiteral("c.txt"), "c\n");
    repo.commitAll();
    repo.write(QStringLiteral("a.txt"), "A\n");
    repo.write(QStringLiteral("c.txt"), "C\n");
    GitReviewRepository repository = repo.load();
    const QString prompt = async::runBlocking(
        repository.reviewPrompt({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
    const QString a = async::runBlocking(repository.diff(changeOf(repository, QStringLiteral("a.txt"))));
    const QString c = async::runBlocking(repository.diff(changeOf(repository, QStringLiteral("c.txt"))));
    // b.txt was selected but has no change, so it gets neither a heading nor an empty entry.
    EXPECT_EQ(prompt, QStringLiteral("请审查以下 Git 差异，指出可能的错误、影响和对应位置。\n\n文件 a.txt\n") + a +
                          QStringLiteral("\n\n文件 c.txt\n") + c);
    // When no selected file has a diff, the call fails with a message and gives no prompt made of
    // the introduction alone.
    EXPECT_EQ(messageOf(repository.reviewPrompt({QStringLiteral("b.txt")})),
              QStringLiteral("选中的文件已没有可审查的差异，请刷新。"));

    // Each file alone is small enough; the third pushes the total past the limit.
    const QByteArray big = QByteArray(90000, 'x') + '\n';
    for (const char* name : {"big1.txt", "big2.txt", "big3.txt"})
        repo.write(QString::fromLatin1(name), big);
    repository = repo.load();
    // Two files bring 180,002 bytes of content and fit; three bring 270,003 and do not. The excess
    // is reported as an error, not cut off.
    EXPECT_FALSE(async::runBlocking(repository.reviewPrompt({QStringLiteral("big1.txt"), QStringLiteral("big2.txt")})).isEmpty());
    EXPECT_EQ(messageOf(repository.reviewPrompt(
                  {QStringLiteral("big1.txt"), QStringLiteral("big2.txt"), QStringLiteral("big3.txt")})),
              QStringLiteral("选中的差异过长，请分批选择文件审查。"));
}

TEST(GitReviewRepository, CancellationEndsAnOperation)
{
    Repo repo;
    repo.write(QStringLiteral("a.txt"), "a\n");
    CancellationToken token;
    // Cancelled before the load begins, so the outcome does not depend on timing. The wait must
    // end in the Cancelled exception, not in an empty result.
    token.cancel();
    EXPECT_THROW(async::runBlocking(GitReviewRepository::load(repo.path(), token)), Cancelled);
}

}  // namespace
