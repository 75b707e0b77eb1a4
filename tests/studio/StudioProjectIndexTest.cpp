/*
 * Checks the project index against files written to disk, from the folder walk and the merged git
 * status to filtering and previews. Scan tests write files through the fixture, block on scan()
 * and compare listed(), which flattens the entries into a map of path to status. A map loses order
 * and repeats, so order is checked through paths() on the fixed list from tree(). The status
 * parser and the filter are also tested on text and lists held in memory, where an odd case is
 * easier to set up than in a real repository.
 */
#include "studio/StudioProjectIndex.h"

#include "projects/ProjectFixtures.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using projecttest::Folder;
using Entry = StudioProjectIndex::Entry;

// The branch name is given so that the fixture does not depend on the machine's init.defaultBranch
// setting.
struct Repo : Folder {
    Repo() { git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}); }
    // Stages new, edited and deleted files alike, so what was written before the call becomes the
    // baseline for later status letters. Something must have changed since the last commit,
    // because git commit exits with an error when nothing is staged.
    void commitAll()
    {
        git({QStringLiteral("add"), QStringLiteral("-A")});
        git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
    }
};

// Waits for the asynchronous scan and hands back its result. Tests that only look at the walk pass
// false for git.
StudioProjectIndex scan(const QString& folder, bool git = true)
{
    return async::runBlocking(StudioProjectIndex::scan(folder, git));
}

// A folder becomes "/", a file its status letter, and a file without a status an empty string. A
// missing status and an empty one therefore look the same here, and a path listed twice would show
// once.
QMap<QString, QString> listed(const StudioProjectIndex& index)
{
    QMap<QString, QString> out;
    for (const Entry& entry : index.entries)
        out.insert(entry.path, entry.isFolder ? QStringLiteral("/") : entry.status.value_or(QString()));
    return out;
}

TEST(StudioProjectIndexScan, SkipsHiddenGeneratedCredentialAndLinkedItems)
{
    Folder folder;
    folder.write(QStringLiteral("src/main.c"), "int main;\n");
    // A plain file inside a listed folder, yet the expected map leaves it out, while main.c beside
    // it stays.
    folder.write(QStringLiteral("src/BUILD"), "x");
    folder.write(QStringLiteral("node_modules/a/index.js"), "x");
    folder.write(QStringLiteral("target/out.txt"), "x");
    folder.write(QStringLiteral(".cache/a.txt"), "x");
    folder.write(QStringLiteral("keys/id_rsa"), "x");
    folder.write(QStringLiteral("config/credentials.json"), "x");
    folder.write(QStringLiteral("media/logo.png"), "x");
    folder.write(QStringLiteral("fonts/a.woff2"), "x");
    folder.write(QStringLiteral("pack.zip"), "x");
    // A folder is listed only for the sake of a listed file below it. This one holds nothing, and
    // keys, config, media and fonts hold only skipped files, so none of them appears.
    folder.mkdir(QStringLiteral("empty"));
    // The link's target is itself listed, so linked.c can only be missing because it is a link.
    folder.link(folder.path(QStringLiteral("src/main.c")), QStringLiteral("linked.c"));
    const StudioProjectIndex index = scan(folder.path(), false);
    EXPECT_EQ(listed(index), (QMap<QString, QString>{{QStringLiteral("src"), QStringLiteral("/")},
                                                    {QStringLiteral("src/main.c"), QString()}}));
    EXPECT_FALSE(index.isGit);
    // Leaving items out by rule does not count as a cut list.
    EXPECT_FALSE(index.capped);
    EXPECT_FALSE(index.error);
}

TEST(StudioProjectIndexScan, StopsAtTheFileLimitAndBelowTwentyLevels)
{
    Folder folder;
    for (int k = 0; k < StudioProjectIndex::kMaxFiles; ++k)
        folder.write(QStringLiteral("f/%1.txt").arg(k, 4, 10, QLatin1Char('0')), "x");
    StudioProjectIndex index = scan(folder.path(), false);
    // All the files share the folder f, which has an entry of its own, hence the one extra. The
    // limit counts files, not entries.
    EXPECT_EQ(index.entries.size(), StudioProjectIndex::kMaxFiles + 1);
    EXPECT_FALSE(index.capped);
    // One file past the limit. Exactly kMaxFiles files leave capped false, and the next one turns
    // it on.
    folder.write(QStringLiteral("g.txt"), "x");
    index = scan(folder.path(), false);
    EXPECT_TRUE(index.capped);

    Folder deep;
    QString twenty;
    // Runs from 1 to 19, so the prefix holds nineteen folders. at20.txt is then the twentieth part
    // of its path and is kept, while at21.txt under d20 is the twenty-first and is dropped, which
    // also sets capped.
    for (int k = 1; k < 20; ++k)
        twenty += QStringLiteral("d%1/").arg(k);
    deep.write(twenty + QStringLiteral("at20.txt"), "x");
    deep.write(twenty + QStringLiteral("d20/at21.txt"), "x");
    index = scan(deep.path(), false);
    EXPECT_TRUE(listed(index).contains(twenty + QStringLiteral("at20.txt")));
    EXPECT_FALSE(listed(index).contains(twenty + QStringLiteral("d20/at21.txt")));
    EXPECT_TRUE(index.capped);

    // A folder that cannot be read is reported in the result's error with no entries. The scan
    // does not throw for it.
    index = scan(folder.path(QStringLiteral("missing")), false);
    EXPECT_EQ(index.error, QStringLiteral("无法读取项目目录。"));
    EXPECT_TRUE(index.entries.isEmpty());
}

// A walk stopped at the file limit has taken the folders in the order the
// list shows them: the first ones whole, none of the last.
TEST(StudioProjectIndexScan, AWalkStoppedAtTheLimitTakesTheFoldersInTheirOrder)
{
    Folder folder;
    // Two folders fit under the limit and three do not. With a limit of 2000, each would be 900: a
    // and b take 1800 files, and the walk stops 200 files into c.
    const int each = int(StudioProjectIndex::kMaxFiles / 2) - 100;
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        for (int k = 0; k < each; ++k)
            folder.write(QStringLiteral("%1/sub/%2.txt").arg(name).arg(k, 4, 10, QLatin1Char('0')), "x");
    const StudioProjectIndex index = scan(folder.path(), false);
    ASSERT_TRUE(index.capped);
    const QMap<QString, QString> shown = listed(index);
    // ASSERT ends the test at the first gap, where EXPECT could print thousands of failures.
    for (int k = 0; k < each; ++k) {
        ASSERT_TRUE(shown.contains(QStringLiteral("a/sub/%1.txt").arg(k, 4, 10, QLatin1Char('0')))) << k;
        ASSERT_TRUE(shown.contains(QStringLiteral("b/sub/%1.txt").arg(k, 4, 10, QLatin1Char('0')))) << k;
    }
    // Only the last file of c is checked, because the first ones may still fit in the room left
    // after a and b.
    EXPECT_FALSE(shown.contains(QStringLiteral("c/sub/%1.txt").arg(each - 1, 4, 10, QLatin1Char('0'))));
}

TEST(StudioProjectIndexScan, MergesGitStatusOfASubfolderProject)
{
    Repo repo;
    repo.write(QStringLiteral("app/old.txt"), "old\n");
    repo.write(QStringLiteral("app/kept.txt"), "kept\n");
    repo.write(QStringLiteral("app/gone.txt"), "gone\n");
    repo.write(QStringLiteral("app/edit.txt"), "a\n");
    repo.write(QStringLiteral("outside.txt"), "o\n");
    repo.commitAll();
    // git mv stages the move, so status reports a rename with both names. Only the new one may be
    // listed.
    repo.git({QStringLiteral("mv"), QStringLiteral("app/old.txt"), QStringLiteral("app/new.txt")});
    // The file is gone from disk and the walk cannot find it, so its entry with D has to come from
    // the git status.
    QFile::remove(repo.path(QStringLiteral("app/gone.txt")));
    repo.write(QStringLiteral("app/edit.txt"), "b\n");
    // By default git names a wholly untracked folder once, as app/sub/. The expected "?" on the
    // file itself needs status to list untracked files one by one.
    repo.write(QStringLiteral("app/sub/untracked.txt"), "u\n");
    // Changed, but outside the scanned folder, so it must not appear in the result.
    repo.write(QStringLiteral("outside.txt"), "changed\n");
    // A monitor hook in the repository's own config must never run.
    const QString marker = repo.path(QStringLiteral("ran-monitor"));
    repo.write(QStringLiteral("monitor.sh"), "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    // Git can run the hook only if it is executable. Without this the marker check below would
    // pass for the wrong reason.
    QFile::setPermissions(repo.path(QStringLiteral("monitor.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Set after the fixture's other git commands, so that a marker can only come from the scan.
    repo.git({QStringLiteral("config"), QStringLiteral("core.fsmonitor"), repo.path(QStringLiteral("monitor.sh"))});

    const StudioProjectIndex index = scan(repo.path(QStringLiteral("app")));
    EXPECT_TRUE(index.isGit);
    EXPECT_FALSE(index.error);
    // Paths are relative to app, not to the repository root, so the app/ prefix must be gone from
    // the status paths before they can match the walked files.
    EXPECT_EQ(listed(index), (QMap<QString, QString>{{QStringLiteral("edit.txt"), QStringLiteral("M")},
                                                    {QStringLiteral("gone.txt"), QStringLiteral("D")},
                                                    {QStringLiteral("kept.txt"), QString()},
                                                    {QStringLiteral("new.txt"), QStringLiteral("R")},
                                                    {QStringLiteral("sub"), QStringLiteral("/")},
                                                    {QStringLiteral("sub/untracked.txt"), QStringLiteral("?")}}));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST(StudioProjectIndexScan, OutsideGitAndAFailingStatus)
{
    Folder plain;
    plain.write(QStringLiteral("a.txt"), "x");
    // Git status is asked for, but the folder belongs to no repository. That is a normal case and
    // not an error.
    StudioProjectIndex index = scan(plain.path());
    EXPECT_FALSE(index.isGit);
    EXPECT_FALSE(index.error);
    EXPECT_EQ(index.entries.size(), 1);

    Repo broken;
    broken.write(QStringLiteral("a.txt"), "x");
    broken.commitAll();
    // The folder is still recognised as a repository, but status cannot read its index. So isGit
    // stays true, error is set, and the walked file is listed without a letter.
    broken.write(QStringLiteral(".git/index"), "garbage");
    index = scan(broken.path());
    EXPECT_TRUE(index.isGit);
    EXPECT_EQ(index.error, QStringLiteral("读取 Git 状态失败，请刷新重试。"));
    EXPECT_EQ(listed(index), (QMap<QString, QString>{{QStringLiteral("a.txt"), QString()}}));
}

TEST(StudioProjectIndexScan, ACutStatusKeepsOnlyWholeRecords)
{
    Repo repo;
    // Over 96,000 bytes of status records.
    for (int k = 0; k < 1500; ++k)
        repo.write(QStringLiteral("untracked/%1-%2.txt").arg(QString(60, u'n')).arg(k, 4, 10, QLatin1Char('0')), "x");
    const StudioProjectIndex index = scan(repo.path());
    // A cut status shows in capped and leaves error unset, so the list stays usable.
    EXPECT_TRUE(index.capped);
    EXPECT_FALSE(index.error);
    qsizetype marked = 0;
    for (const Entry& entry : index.entries) {
        if (entry.status) {
            EXPECT_EQ(*entry.status, QStringLiteral("?"));
            // A record cut in the middle would name a path that lacks its ending.
            EXPECT_TRUE(entry.path.endsWith(QStringLiteral(".txt"))) << entry.path.toStdString();
            ++marked;
        }
    }
    EXPECT_GT(marked, 1000);
    EXPECT_LT(marked, 1500);
}

TEST(StudioProjectIndexPorcelain, LettersPrefixAndRenames)
{
    // Records are two status letters, a space and a path, each closed by NUL. A rename is followed
    // by its old path as a bare field, which must be consumed with it and not read as a record.
    // The empty last item gives the final NUL.
    const QString output = QStringList{QStringLiteral("AM app/a.txt"), QStringLiteral("MD app/b.txt"),
                                       QStringLiteral("R  app/new.txt"), QStringLiteral("app/old.txt"),
                                       QStringLiteral(" M app/c.txt"), QStringLiteral("?? other/d.txt"),
                                       QStringLiteral("!! app/e.txt"), QStringLiteral("T  app/f.txt"),
                                       QStringLiteral("M  app/.env"), QStringLiteral("XY app/c.txt"), QString()}
                               .join(QChar(u'\0'));
    // AM gives A, the staged letter, but MD gives D, as the file is no longer on disk. Dropped are
    // the path outside app/, the ignored file and .env. c.txt is named twice, and the later
    // unknown pair XY cancels its earlier M.
    const QHash<QString, QString> statuses = StudioProjectIndex::porcelain(output, QStringLiteral("app/"));
    EXPECT_EQ(statuses, (QHash<QString, QString>{{QStringLiteral("a.txt"), QStringLiteral("A")},
                                                 {QStringLiteral("b.txt"), QStringLiteral("D")},
                                                 {QStringLiteral("new.txt"), QStringLiteral("R")},
                                                 {QStringLiteral("f.txt"), QStringLiteral("T")}}));
}

// Only files are passed in, and out of order, so the folder entries and the sorting both come from
// build(). a/z.txt alone has a status, for the changesOnly case.
StudioProjectIndex tree()
{
    StudioProjectIndex index;
    index.entries = StudioProjectIndex::build(
        {QStringLiteral("b/x.txt"), QStringLiteral("a/deep/y.txt"), QStringLiteral("a.txt"), QStringLiteral("a/z.txt"),
         QStringLiteral("c/q.txt")},
        {{QStringLiteral("a/z.txt"), QStringLiteral("M")}});
    return index;
}

// Keeps the order and any repeats, which listed() would lose.
QStringList paths(const QList<Entry>& entries)
{
    QStringList out;
    for (const Entry& entry : entries)
        out << entry.path;
    return out;
}

TEST(StudioProjectIndexFilter, QueryChangesAndCollapsedFolders)
{
    const StudioProjectIndex index = tree();
    // The order fits a sort by whole path with each folder put before its first file. "." sorts
    // before "/", so a.txt comes ahead of everything in a.
    EXPECT_EQ(paths(index.entries), (QStringList{"a.txt", "a", "a/deep", "a/deep/y.txt", "a/z.txt", "b", "b/x.txt", "c",
                                                 "c/q.txt"}));
    // A collapsed folder keeps its own row and hides what lies below. A query ignores case and
    // collapsing and keeps the parents of a match: DEEP shows a and a/deep although a is
    // collapsed. A query that matches nothing gives an empty list.
    const struct {
        const char* name;
        QString query;
        bool changesOnly;
        QSet<QString> collapsed;
        QStringList shown;
    } cases[] = {
        {"all", {}, false, {}, paths(index.entries)},
        {"collapsed", {}, false, {QStringLiteral("a")}, {"a.txt", "a", "b", "b/x.txt", "c", "c/q.txt"}},
        {"collapsedInner", {}, false, {QStringLiteral("a/deep")}, {"a.txt", "a", "a/deep", "a/z.txt", "b", "b/x.txt", "c", "c/q.txt"}},
        {"queryIgnoresCollapse", QStringLiteral("DEEP"), false, {QStringLiteral("a")}, {"a", "a/deep", "a/deep/y.txt"}},
        {"queryMatchesFolderName", QStringLiteral("b/"), false, {}, {"b", "b/x.txt"}},
        {"changesOnly", {}, true, {}, {"a", "a/z.txt"}},
        {"nothing", QStringLiteral("zzz"), false, {}, {}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(paths(index.filtered(row.query, row.changesOnly, row.collapsed)), row.shown) << row.name;
}

TEST(StudioProjectIndexSource, PreviewsInsideTheProjectOnly)
{
    Folder folder;
    folder.write(QStringLiteral("src/a.txt"), "hello\n");
    // One byte over the limit, while exact.txt sits right on it. Together they show that a preview
    // counts as truncated only when something was really left off.
    folder.write(QStringLiteral("long.txt"), QByteArray(120001, 'x'));
    folder.write(QStringLiteral("exact.txt"), QByteArray(120000, 'x'));
    OperationCodePreview preview = async::runBlocking(StudioProjectIndex::source(QStringLiteral("src/a.txt"), folder.path()));
    EXPECT_EQ(preview.content.toString(), QStringLiteral("hello\n"));
    EXPECT_EQ(preview.fileName, QStringLiteral("a.txt"));
    EXPECT_EQ(preview.isTruncated, false);
    preview = async::runBlocking(StudioProjectIndex::source(QStringLiteral("long.txt"), folder.path()));
    EXPECT_EQ(preview.content.size(), 120000);
    EXPECT_EQ(preview.isTruncated, true);
    preview = async::runBlocking(StudioProjectIndex::source(QStringLiteral("exact.txt"), folder.path()));
    EXPECT_EQ(preview.isTruncated, false);

    // The first two are refused for the form of the path: src/../src/a.txt would lead to a file
    // that previews well. The last two have a valid form and fail on what is found on disk.
    const struct {
        QString path;
        QString message;
    } refused[] = {
        {QStringLiteral("/src/a.txt"), QStringLiteral("此文件不可预览。")},
        {QStringLiteral("src/../src/a.txt"), QStringLiteral("此文件不可预览。")},
        {QStringLiteral("src/none.txt"), QStringLiteral("文件不可读或路径含符号链接。")},
        {QStringLiteral("src"), QStringLiteral("仅支持常规文件。")},
    };
    for (const auto& row : refused) {
        // messageOf takes the pending call itself, since a refusal arrives as a failure and not as
        // a preview.
        EXPECT_EQ(projecttest::messageOf(StudioProjectIndex::source(row.path, folder.path())), row.message)
            << row.path.toStdString();
    }
}

}  // namespace
