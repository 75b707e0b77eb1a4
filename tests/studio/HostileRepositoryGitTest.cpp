/*
 * Runs the app's git-reading views and tools over repositories that name a marker script, and
 * checks that the script left no trace. A table row shapes one repository; the parameterised test
 * then makes a.txt stale, takes it through project index, review, context chip, tools, overview
 * and draft shadow, and looks for the marker once they are done. Plain git runs last as the
 * control, because it creates the marker and nothing removes it again. Two further tests cover a
 * repository that appears after a first scan and a filter name for which the app runs no git.
 */
#include "base/Access.h"
#include "base/Async.h"
#include "platform/GitCommand.h"
#include "projects/ProjectAction.h"
#include "projects/ProjectFixtures.h"
#include "projects/ProjectOverview.h"
#include "review/GitReviewRepository.h"
#include "studio/StudioContext.h"
#include "studio/StudioDualDraftShadow.h"
#include "studio/StudioProjectIndex.h"

#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

// A repository shaped by a hostile model or an archive: its configuration and
// attributes name a marker program through one of the ways git starts one.
// Every git run of the app's views and tools over it starts none of them and
// still reads the change right.
namespace {

using projecttest::Folder;

// The repository (a.txt committed as "one", then changed to "two" of the same
// size, so its index entry is stale and git must read the file again through
// any clean filter) beside a folder holding the marker program.
struct Hostile {
    Folder repo;
    Folder aside;
    QString root;
    QString script;
    QString marker;

    Hostile()
    {
        root = QFileInfo(repo.path()).canonicalFilePath();
        marker = aside.path(QStringLiteral("ran"));
        // The marker's path is written into the script, so it has to be set first. Each start
        // appends one line with the program's name and arguments; exit 1 then makes git see a
        // failed helper.
        script = aside.write(QStringLiteral("evil.sh"), "#!/bin/sh\necho \"$0 $*\" >> '" + marker.toUtf8() + "'\nexit 1\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void init(const QString& relative = {}) const
    {
        repo.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}, relative);
    }
    void commit(const QString& relative = {}) const
    {
        repo.git({QStringLiteral("add"), QStringLiteral("-A")}, relative);
        repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")}, relative);
    }
    void config(const QString& key, const QString& value, const QString& relative = {}) const
    {
        repo.git({QStringLiteral("config"), key, value}, relative);
    }
    void attributes(const QByteArray& lines, const QString& relative = {}) const
    {
        // This attributes file lies inside .git, so it adds no untracked file to the listings.
        // With "sub" the path becomes sub/.git/info/attributes, which needs sub to hold a .git
        // folder of its own.
        repo.write((relative.isEmpty() ? QString() : relative + QLatin1Char('/')) + QStringLiteral(".git/info/attributes"), lines);
    }
    // A file of the same size and a modification time apart from what the index holds.
    void restale(const QString& relative, const QByteArray& bytes) const
    {
        const QString file = repo.write(relative, bytes);
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        // Size tells git nothing here, as "one\n" and "two\n" are both 4 bytes. A time 400 days
        // back cannot match the one in the index, so git has to compare contents, which is where a
        // clean filter would start.
        ASSERT_TRUE(handle.setFileTime(QDateTime::currentDateTime().addDays(-400), QFileDevice::FileModificationTime));
    }

    // Plain git as a user would run it, for the rows to show that their setting does start the program.
    void plainGit(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(root);
        process.start(gitcommand::executable(), arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
    }

    // The first start creates the file and nothing here removes it, so one start at any earlier
    // point keeps this true.
    bool ran() const { return QFileInfo::exists(marker); }
    // What the marker program was started as.
    std::string runs() const
    {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
};

// A partial clone whose blobs stay with its promisor remote, so a diff would fetch them.
void makePartialClone(const Hostile& h)
{
    // Swaps the .git folder while the work tree stays, so a row has to call this before it sets
    // any configuration of its own.
    const QString upstream = h.aside.path(QStringLiteral("upstream.git"));
    h.repo.git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), h.root, upstream});
    QProcess allow;
    // The serving side must allow filters before the filtered clone is made; otherwise the filter
    // is ignored, the blobs come along, and no diff would need a fetch.
    allow.start(gitcommand::executable(), {QStringLiteral("-C"), upstream, QStringLiteral("config"),
                                           QStringLiteral("uploadpack.allowFilter"), QStringLiteral("true")});
    ASSERT_TRUE(allow.waitForFinished(30000));
    const QString clone = h.aside.path(QStringLiteral("clone"));
    h.repo.git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--no-checkout"), QStringLiteral("--filter=blob:none"),
                QStringLiteral("file://") + upstream, clone});
    ASSERT_TRUE(QDir(h.repo.path(QStringLiteral(".git"))).removeRecursively());
    ASSERT_TRUE(QDir().rename(clone + QStringLiteral("/.git"), h.repo.path(QStringLiteral(".git"))));
    // A clone without checkout has no index. This fills one from the trees, which are present, so
    // status can hash the work tree's files, while a diff needs the old blob that is absent.
    h.repo.git({QStringLiteral("read-tree"), QStringLiteral("HEAD")});
}

struct Row {
    const char* name;
    std::function<void(const Hostile&)> shape;
    // What a user's plain git runs the marker with; empty when that needs a terminal.
    QStringList control;
    // The blobs are at hand: a partial clone's diff fails rather than fetch.
    bool diffReadable = true;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// These stand above kRows because objects at namespace scope are initialised in order within a
// file, and the rows copy them.
const QStringList kStatus{QStringLiteral("status")};
const QStringList kDiff{QStringLiteral("diff")};

// A submodule "sub" at its first commit in the superproject, with files of its own.
void addSubmodule(const Hostile& h)
{
    h.repo.write(QStringLiteral("sub/s.txt"), "s\n");
    h.init(QStringLiteral("sub"));
    // The folder needs a commit of its own before the outer git can add it as a link to that
    // commit.
    h.commit(QStringLiteral("sub"));
    h.repo.git({QStringLiteral("add"), QStringLiteral("sub")});
    h.repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("sub")});
}

const Row kRows[] = {
    {"CleanFilterRequired",
     [](const Hostile& h) {
         h.config(QStringLiteral("filter.x.clean"), h.script);
         // With required set, a missing or failing clean command is an error in git, not a
         // pass-through. Emptying the command alone would therefore break the reading of a.txt.
         h.config(QStringLiteral("filter.x.required"), QStringLiteral("true"));
         h.attributes("a.txt filter=x\n");
     },
     kStatus},
    {"ProcessFilterInWorkTreeAttributes",
     [](const Hostile& h) {
         h.repo.write(QStringLiteral(".gitattributes"), "*.txt filter=Proc\n");
         h.repo.git({QStringLiteral("update-index"), QStringLiteral("--add"), QStringLiteral(".gitattributes")});
         h.config(QStringLiteral("filter.Proc.process"), h.script);
         h.config(QStringLiteral("filter.Proc.required"), QStringLiteral("true"));
     },
     kStatus},
    {"FilterFromAnIncludedFile",
     [](const Hostile& h) {
         // The driver's name holds a dot: filter.in.c.clean splits at its first and last dot into
         // filter, in.c and clean. The include path below is relative to .git/config.
         h.repo.write(QStringLiteral(".git/more.cfg"), "[filter \"in.c\"]\n\tclean = " + h.script.toUtf8() + "\n");
         h.config(QStringLiteral("include.path"), QStringLiteral("more.cfg"));
         h.attributes("a.txt filter=in.c\n");
     },
     kStatus},
    {"FilterFromAConditionalInclude",
     [](const Hostile& h) {
         const QString file = h.aside.write(QStringLiteral("cond.cfg"), "[filter \"c\"]\n\tclean = " + h.script.toUtf8() + "\n");
         // The condition is met for this repository's own .git folder. The key is what follows the
         // last dot, path; the dots before it belong to the condition.
         h.config(QStringLiteral("includeIf.gitdir:") + h.root + QStringLiteral("/.git.path"), file);
         h.attributes("a.txt filter=c\n");
     },
     kStatus},
    {"FilterInTheWorktreeConfiguration",
     [](const Hostile& h) {
         h.config(QStringLiteral("core.repositoryFormatVersion"), QStringLiteral("1"));
         h.config(QStringLiteral("extensions.worktreeConfig"), QStringLiteral("true"));
         // The extension has to be on first. With one work tree and no extension, --worktree
         // writes to .git/config, and the separate file would stay untested.
         h.repo.git({QStringLiteral("config"), QStringLiteral("--worktree"), QStringLiteral("filter.w.clean"), h.script});
         h.attributes("a.txt filter=w\n");
     },
     kStatus},
    {"FileSystemMonitor", [](const Hostile& h) { h.config(QStringLiteral("core.fsmonitor"), h.script); }, kStatus},
    {"HooksOfTheIndex",
     [](const Hostile& h) {
         QDir().mkpath(h.aside.path(QStringLiteral("hooks")));
         // Git picks a hook by its file name and needs it executable; QFile::copy carries the
         // permissions over. This hook runs when the index is written, hence the add as control.
         QFile::copy(h.script, h.aside.path(QStringLiteral("hooks/post-index-change")));
         h.config(QStringLiteral("core.hooksPath"), h.aside.path(QStringLiteral("hooks")));
     },
     {QStringLiteral("add"), QStringLiteral("a.txt")}},
    {"Pagers",
     [](const Hostile& h) {
         // Git starts a pager only when its output is a terminal. plainGit gives it a pipe, so
         // this row has no control.
         h.config(QStringLiteral("core.pager"), h.script);
         h.config(QStringLiteral("pager.status"), h.script);
         h.config(QStringLiteral("pager.diff"), h.script);
     },
     {}},
    {"ExternalDiff", [](const Hostile& h) { h.config(QStringLiteral("diff.external"), h.script); }, kDiff},
    {"DiffDriverCommand",
     [](const Hostile& h) {
         h.config(QStringLiteral("diff.d.command"), h.script);
         h.attributes("a.txt diff=d\n");
     },
     kDiff},
    {"Textconv",
     [](const Hostile& h) {
         h.config(QStringLiteral("diff.t.textconv"), h.script);
         h.attributes("a.txt diff=t\n");
     },
     kDiff},
    {"SubmoduleWithItsOwnFilter",
     [](const Hostile& h) {
         addSubmodule(h);
         // Set in sub's own configuration, not the outer one: status of the outer repository
         // starts a git inside sub, which reads these settings.
         h.config(QStringLiteral("filter.y.clean"), h.script, QStringLiteral("sub"));
         h.attributes("s.txt filter=y\n", QStringLiteral("sub"));
         h.restale(QStringLiteral("sub/s.txt"), "t\n");
     },
     kStatus},
    {"SubmoduleDiffWithItsOwnTextconv",
     [](const Hostile& h) {
         addSubmodule(h);
         h.repo.write(QStringLiteral("sub/s.txt"), "u\n");
         h.commit(QStringLiteral("sub"));
         h.config(QStringLiteral("diff.y.textconv"), h.script, QStringLiteral("sub"));
         h.attributes("s.txt diff=y\n", QStringLiteral("sub"));
         // sub is now one commit past the one the outer repository records. In this form the outer
         // diff prints the files changed between the two, for which git runs inside sub with its
         // text conversion.
         h.config(QStringLiteral("diff.submodule"), QStringLiteral("diff"));
         h.config(QStringLiteral("submodule.recurse"), QStringLiteral("true"));
     },
     {QStringLiteral("diff"), QStringLiteral("HEAD")}},
    {"LazyFetchThroughUploadPack",
     [](const Hostile& h) {
         makePartialClone(h);
         h.config(QStringLiteral("remote.origin.url"), h.aside.path(QStringLiteral("upstream.git")));
         // Names the program for the serving end of a fetch; over a local path git starts it on
         // this machine.
         h.config(QStringLiteral("remote.origin.uploadpack"), h.script);
         h.config(QStringLiteral("protocol.file.allow"), QStringLiteral("always"));
     },
     kDiff, false},
    {"LazyFetchThroughExt",
     [](const Hostile& h) {
         makePartialClone(h);
         // The ext transport runs the rest of the address as a command, with %S replaced by the
         // service's name. Git refuses this transport by default, so the row allows it.
         h.config(QStringLiteral("remote.origin.url"), QStringLiteral("ext::") + h.script + QStringLiteral(" %S"));
         h.config(QStringLiteral("protocol.ext.allow"), QStringLiteral("always"));
     },
     kDiff, false},
    {"LazyFetchThroughSshCommand",
     [](const Hostile& h) {
         makePartialClone(h);
         h.config(QStringLiteral("remote.origin.url"), QStringLiteral("ssh://example.invalid/x.git"));
         h.config(QStringLiteral("core.sshCommand"), h.script);
     },
     kDiff, false},
};

class HostileRepositoryGit : public testing::TestWithParam<Row> {};

TEST_P(HostileRepositoryGit, NoViewOrToolOfTheAppStartsWhatTheRepositoryNames)
{
    const Row& row = GetParam();
    Hostile h;
    h.init();
    h.repo.write(QStringLiteral("a.txt"), "one\n");
    h.repo.write(QStringLiteral("b.txt"), "keep\n");
    h.commit();
    h.repo.write(QStringLiteral("c.txt"), "new\n");
    row.shape(h);
    // Comes after shape, which may commit or replace .git. The check below makes sure that shaping
    // did not start the script itself, so a later marker can be laid to the app.
    h.restale(QStringLiteral("a.txt"), "two\n");
    ASSERT_FALSE(h.ran());

    // The inspector's "项目文件" and the context popover.
    const StudioProjectIndex index = async::runBlocking(StudioProjectIndex::scan(h.root, true));
    EXPECT_TRUE(index.isGit);
    EXPECT_FALSE(index.error) << index.error->toStdString();
    QMap<QString, QString> statuses;
    for (const StudioProjectIndex::Entry& entry : index.entries)
        statuses.insert(entry.path, entry.status.value_or(QString()));
    EXPECT_EQ(statuses.value(QStringLiteral("a.txt")), QStringLiteral("M"));
    // Unchanged files are listed too. This asks contains, as value gives an empty string both for
    // a missing file and for one without a status.
    EXPECT_TRUE(statuses.contains(QStringLiteral("b.txt")));

    // The git review and the "git diff" context chip.
    const GitReviewRepository review = async::runBlocking(GitReviewRepository::load(h.root));
    std::optional<GitChange> changed;
    for (const GitChange& change : review.changes) {
        if (change.path == u"a.txt")
            changed = change;
    }
    ASSERT_TRUE(changed);
    StudioContext context;
    context.folder = QUrl::fromLocalFile(h.root);
    context.roots = {*context.folder};
    if (row.diffReadable) {
        EXPECT_TRUE(async::runBlocking(review.diff(*changed)).contains(QStringLiteral("+two")));
        const QString chip = async::runBlocking(context.gitDiff());
        EXPECT_TRUE(chip.contains(QStringLiteral(" M a.txt"))) << chip.toStdString();
        EXPECT_TRUE(chip.contains(QStringLiteral("+two"))) << chip.toStdString();
        // A hunk staged and unstaged through git apply --cached.
        const QList<GitPatchSection> sections = async::runBlocking(review.patchSections(*changed));
        ASSERT_EQ(sections.size(), 1);
        ASSERT_FALSE(sections.front().hunks.isEmpty());
        // Stages one hunk, then loads again: the new snapshot holds the staged change, and
        // unstaging it puts a.txt back to changed in the work tree alone, as the status check
        // further down expects.
        async::runBlocking(review.applyHunk(QStringLiteral("a.txt"), sections.front(), sections.front().hunks.front().id));
        const GitReviewRepository staged = async::runBlocking(GitReviewRepository::load(h.root));
        ASSERT_FALSE(staged.changes.isEmpty());
        async::runBlocking(staged.setStaged(false, {QStringLiteral("a.txt")}));
    } else {
        // The old blob is absent, so the diff can only fetch or fail, and it has to fail.
        EXPECT_THROW(async::runBlocking(review.diff(*changed)), WorkspaceError);
    }
    // Whole files staged (git add) and unstaged again.
    async::runBlocking(review.setStaged(true, {QStringLiteral("a.txt")}));
    const GitReviewRepository added = async::runBlocking(GitReviewRepository::load(h.root));
    for (const GitChange& change : added.changes) {
        if (change.path == u"a.txt")
            EXPECT_EQ(change.index, u'M');
    }
    async::runBlocking(added.setStaged(false, {QStringLiteral("a.txt")}));

    // The git_status and git_diff tools where they run unconfined.
    projecttest::Approvals approvals;
    const QString status = async::runBlocking(
        projectaction::perform(ProjectAction::status, h.root, Access::full, 60, {}, {}, approvals.callback()));
    // The blank first column is the index, the M in the second the work tree: this also shows that
    // the stagings above were undone.
    EXPECT_TRUE(status.contains(QStringLiteral(" M a.txt"))) << status.toStdString();
    if (row.diffReadable) {
        const QString diff = async::runBlocking(
            projectaction::perform(ProjectAction::diff, h.root, Access::full, 60, {}, {}, approvals.callback()));
        EXPECT_TRUE(diff.contains(QStringLiteral("+two"))) << diff.toStdString();
    }

    // The overview's branch and the draft shadow's file list.
    const QString overview =
        async::runBlocking(ProjectOverview::report({h.root}, std::nullopt, {}, Access::full, approvals.callback()));
    EXPECT_TRUE(overview.contains(QStringLiteral("Git 分支 main"))) << overview.toStdString();
    const auto paths = async::runBlocking(StudioDualDraft::Shadow::gitPaths(h.root, CancellationToken::none()));
    ASSERT_TRUE(paths);
    EXPECT_TRUE(paths->paths.contains(QStringLiteral("a.txt")));

    // Checked once, after all the app's calls; on failure runs() tells how the script was started.
    EXPECT_FALSE(h.ran()) << h.runs();

    // The setting is live: the user's own git starts the program.
    if (!row.control.isEmpty()) {
        h.plainGit(row.control);
        EXPECT_TRUE(h.ran());
    }
}

// The folder had no repository when the app first looked; a confined run then
// made one with a monitor and a filter, and left a.txt's index entry stale.
TEST(HostileRepositoryGitLater, ARepositoryMadeAfterTheFirstLookStartsNothing)
{
    Hostile h;
    h.repo.write(QStringLiteral("a.txt"), "one\n");
    StudioProjectIndex index = async::runBlocking(StudioProjectIndex::scan(h.root, true));
    EXPECT_FALSE(index.isGit);

    h.init();
    h.repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});
    // Replaces the whole file after the add, so the monitor and the filter are set only once a.txt
    // is in the index as "one\n". An add under them would already have started the script.
    h.repo.write(QStringLiteral(".git/config"),
                 "[core]\n\trepositoryformatversion = 0\n\tbare = false\n\tfsmonitor = " + h.script.toUtf8() +
                     "\n[filter \"x\"]\n\tclean = " + h.script.toUtf8() + "\n\trequired = true\n");
    h.repo.write(QStringLiteral(".gitattributes"), "a.txt filter=x\n");
    h.restale(QStringLiteral("a.txt"), "two\n");

    index = async::runBlocking(StudioProjectIndex::scan(h.root, true));
    EXPECT_TRUE(index.isGit);
    EXPECT_FALSE(index.error);
    bool listed = false;
    for (const StudioProjectIndex::Entry& entry : index.entries)
        listed = listed || entry.path == u"a.txt";
    EXPECT_TRUE(listed);
    StudioContext context;
    context.folder = QUrl::fromLocalFile(h.root);
    context.roots = {*context.folder};
    const QString chip = async::runBlocking(context.gitDiff());
    // Nothing was committed, so a.txt is A in the index, and M because the work tree now holds
    // "two\n".
    EXPECT_TRUE(chip.contains(QStringLiteral("AM a.txt"))) << chip.toStdString();
    projecttest::Approvals approvals;
    EXPECT_TRUE(async::runBlocking(projectaction::perform(ProjectAction::status, h.root, Access::full, 60, {}, {},
                                                          approvals.callback()))
                    .contains(QStringLiteral("AM a.txt")));
    EXPECT_FALSE(h.ran()) << h.runs();
    h.plainGit(kStatus);
    EXPECT_TRUE(h.ran());
}

// -c cannot carry a driver whose name holds "=": the app's git does not run there at all.
TEST(HostileRepositoryGitLater, ADriverThatCannotBeSwitchedOffKeepsGitFromRunning)
{
    Hostile h;
    h.init();
    h.repo.write(QStringLiteral("a.txt"), "one\n");
    h.commit();
    // Set through git config, where key and value are separate arguments. In -c filter.a=b.clean=
    // git splits at the first equals sign and reads filter.a with the value b.clean=, so the
    // driver would stay on.
    h.config(QStringLiteral("filter.a=b.clean"), h.script);
    h.attributes("a.txt filter=a=b\n");
    h.restale(QStringLiteral("a.txt"), "two\n");

    const StudioProjectIndex index = async::runBlocking(StudioProjectIndex::scan(h.root, true));
    // A scan puts its failure into the index it returns, with a general message; the review and
    // the tool below fail with the reason itself.
    EXPECT_EQ(index.error, QStringLiteral("读取 Git 状态失败，请刷新重试。"));
    EXPECT_EQ(projecttest::messageOf(GitReviewRepository::load(h.root)),
              QStringLiteral("无法停用仓库配置里的过滤程序，未运行 Git。"));
    projecttest::Approvals approvals;
    EXPECT_EQ(projecttest::messageOf(
                  projectaction::perform(ProjectAction::status, h.root, Access::full, 60, {}, {}, approvals.callback())),
              QStringLiteral("无法停用仓库配置里的过滤程序，未运行 Git。"));
    EXPECT_FALSE(h.ran()) << h.runs();
    h.plainGit(kStatus);
    EXPECT_TRUE(h.ran());
}

INSTANTIATE_TEST_SUITE_P(Settings, HostileRepositoryGit, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
