#include "base/Access.h"
#include "base/Async.h"
#include "confined/ConfinedCommand.h"
#include "platform/CommandSandbox.h"
#include "platform/GitCommand.h"
#include "projects/ProjectAction.h"
#include "projects/ProjectFixtures.h"
#include "projects/git/GitConfinement.h"
#include "projects/process/ProjectProcess.h"
#include "review/GitReviewRepository.h"
#include "studio/StudioContext.h"
#include "studio/StudioProjectIndex.h"
#include "support/OutsideFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// Where a project's repository lies decides what the app's git shows: a
// worktree's, a submodule's or a larger repository's package works (limited
// to the project), and a repository laid out any other way is refused with
// one message by the project-files tab, the git tools and the "git diff" chip.
// A sibling repository outside holds a changed secret that none may show.
namespace {

using projecttest::Folder;

const QString kOutsideText = QStringLiteral("仓库位于项目之外：");

struct Layout {
    Folder place;
    testsupport::OutsideFolder outside;
    QString sibling;
    QString project;
    QByteArray unsetAfter;
    // The bubblewrap the app runs, while a row makes it missing.
    QString sandbox = commandsandbox::executable();

    Layout()
    {
        sibling = outside.path(QStringLiteral("sibling"));
        QDir().mkpath(sibling);
        git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}, sibling);
        outside.write(QStringLiteral("sibling/secret.env"), "AWS_SECRET=outside-key\n");
        commit(sibling);
        outside.write(QStringLiteral("sibling/secret.env"), "AWS_SECRET=outside-changed\n");
    }
    ~Layout()
    {
        if (!unsetAfter.isEmpty())
            qunsetenv(unsetAfter.constData());
        commandsandbox::setExecutable(sandbox);
    }
    // A variable of the app's own environment, unset again after the row.
    void setenv(const QByteArray& name, const QString& value)
    {
        unsetAfter = name;
        qputenv(name.constData(), value.toUtf8());
    }
    // Where bubblewrap is missing the app's git runs unconfined, in the app's own environment.
    void unconfined() { commandsandbox::setExecutable(outside.path(QStringLiteral("no-bwrap"))); }

    QString at(const QString& relative) const { return QFileInfo(place.path()).canonicalFilePath() + u'/' + relative; }
    static void git(const QStringList& arguments, const QString& folder)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral("/usr/bin/git"),
                      QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"), QStringLiteral("-c"),
                                  QStringLiteral("user.email=t@example.invalid"), QStringLiteral("-c"),
                                  QStringLiteral("protocol.file.allow=always")} +
                          arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    static void commit(const QString& folder)
    {
        git({QStringLiteral("add"), QStringLiteral("-A")}, folder);
        git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")}, folder);
    }
    // A repository at relative with x.txt committed; returns its path.
    QString repository(const QString& relative) const
    {
        const QString folder = at(relative);
        QDir().mkpath(folder);
        git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}, folder);
        place.write(relative + QStringLiteral("/x.txt"), "one\n");
        commit(folder);
        return folder;
    }
    // The project folder holding x.txt, with a .git file of the given line.
    void gitFile(const QByteArray& line)
    {
        project = at(QStringLiteral("p"));
        place.write(QStringLiteral("p/x.txt"), "one\n");
        place.write(QStringLiteral("p/.git"), line + "\n");
    }
};

struct Row {
    const char* name;
    std::function<void(Layout&)> shape;
    bool accepted;
    // A card-less run in the scoped mode shows the repository too.
    bool scoped = true;
    // Only where the app's git is confined (what the view hides is hidden from its listing too).
    bool confinedOnly = false;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

const Row kRows[] = {
    {"OwnFolder", [](Layout& l) { l.project = l.repository(QStringLiteral("p")); }, true},
    {"LinkedWorktree",
     [](Layout& l) {
         const QString main = l.repository(QStringLiteral("main"));
         l.project = l.at(QStringLiteral("wt"));
         Layout::git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), l.project}, main);
     },
     true},
    {"FolderInALinkedWorktree",
     [](Layout& l) {
         const QString main = l.repository(QStringLiteral("main"));
         l.place.write(QStringLiteral("main/pkg/x.txt"), "one\n");
         l.place.write(QStringLiteral("main/README"), "AWS_SECRET=outside-key\n");
         Layout::commit(main);
         Layout::git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), l.at(QStringLiteral("wt"))}, main);
         l.place.write(QStringLiteral("wt/README"), "AWS_SECRET=outside-changed\n");
         l.project = l.at(QStringLiteral("wt/pkg"));
     },
     true},
    {"Submodule",
     [](Layout& l) {
         const QString source = l.repository(QStringLiteral("source"));
         const QString super = l.repository(QStringLiteral("super"));
         Layout::git({QStringLiteral("submodule"), QStringLiteral("add"), QStringLiteral("-q"), source, QStringLiteral("sub")}, super);
         Layout::commit(super);
         l.project = super + QStringLiteral("/sub");
     },
     true},
    // A package of a larger repository; git's view is limited to it.
    {"MonorepoPackage",
     [](Layout& l) {
         const QString mono = l.at(QStringLiteral("mono"));
         QDir().mkpath(mono);
         Layout::git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}, mono);
         l.place.write(QStringLiteral("mono/apps/web/x.txt"), "one\n");
         l.place.write(QStringLiteral("mono/apps/api/secret.env"), "AWS_SECRET=outside-key\n");
         l.place.write(QStringLiteral("mono/README"), "AWS_SECRET=outside-key\n");
         Layout::commit(mono);
         l.place.write(QStringLiteral("mono/apps/api/secret.env"), "AWS_SECRET=outside-changed\n");
         l.place.write(QStringLiteral("mono/README"), "AWS_SECRET=outside-changed\n");
         l.place.write(QStringLiteral("mono/apps/api/new.env"), "AWS_SECRET=outside-new\n");
         l.project = mono + QStringLiteral("/apps/web");
     },
     true},
    {"GitdirNamingAnyRepository", [](Layout& l) { l.gitFile("gitdir: " + l.sibling.toUtf8() + "/.git"); }, false},
    {"GitdirNamingAnotherRepositorysWorktree",
     [](Layout& l) {
         Layout::git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), l.outside.path(QStringLiteral("wt2"))},
                     l.sibling);
         l.gitFile("gitdir: " + l.sibling.toUtf8() + "/.git/worktrees/wt2");
     },
     false},
    // A module folder of a repository that does not hold the project, claiming it as its work tree.
    {"GitdirNamingAnotherRepositorysModule",
     [](Layout& l) {
         const QString module = l.sibling + QStringLiteral("/.git/modules/m");
         Layout::git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), l.sibling, module}, l.sibling);
         l.gitFile("gitdir: " + module.toUtf8());
         Layout::git({QStringLiteral("config"), QStringLiteral("--file"), module + QStringLiteral("/config"),
                      QStringLiteral("core.worktree"), l.project},
                     l.sibling);
     },
     false},
    {"CoreWorktreeOutside",
     [](Layout& l) {
         l.project = l.repository(QStringLiteral("p"));
         Layout::git({QStringLiteral("config"), QStringLiteral("core.worktree"), l.sibling}, l.project);
     },
     false},
    {"CoreWorktreeThroughAnInclude",
     [](Layout& l) {
         l.project = l.repository(QStringLiteral("p"));
         l.place.write(QStringLiteral("p/.git/more.cfg"), "[core]\n\tworktree = " + l.sibling.toUtf8() + "\n");
         Layout::git({QStringLiteral("config"), QStringLiteral("include.path"), QStringLiteral("more.cfg")}, l.project);
     },
     false},
    {"GitWorkTreeInTheEnvironment",
     [](Layout& l) {
         l.project = l.repository(QStringLiteral("p"));
         l.setenv("GIT_WORK_TREE", l.sibling);
     },
     false},
    // No repository is found, so git would take the one the variable's folder belongs to.
    {"GitWorkTreeInTheEnvironmentWithNoRepository",
     [](Layout& l) {
         l.project = l.at(QStringLiteral("p"));
         l.place.write(QStringLiteral("p/x.txt"), "one\n");
         l.setenv("GIT_WORK_TREE", l.sibling);
     },
     false},
    // The sibling's index names its secret: git would list it as deleted.
    {"GitIndexFileInTheEnvironment",
     [](Layout& l) {
         l.project = l.repository(QStringLiteral("p"));
         l.unconfined();
         l.setenv("GIT_INDEX_FILE", l.sibling + QStringLiteral("/.git/index"));
     },
     true},
    {"AlternateObjectsInTheEnvironment",
     [](Layout& l) {
         l.project = l.repository(QStringLiteral("p"));
         l.unconfined();
         l.setenv("GIT_ALTERNATE_OBJECT_DIRECTORIES", l.sibling + QStringLiteral("/.git/objects"));
     },
     true},
    // git config would list that file alone, and the listing would miss what the repository configures.
    {"GitConfigInTheEnvironment",
     [](Layout& l) {
         l.project = l.repository(QStringLiteral("p"));
         l.unconfined();
         l.setenv("GIT_CONFIG", QStringLiteral("/dev/null"));
     },
     true},
    // An include the confinement does not show names the sibling as the work tree; neither the listing nor the command reads it.
    {"IncludeTheViewHides",
     [](Layout& l) {
         l.project = l.repository(QStringLiteral("p"));
         const QString hidden = l.outside.write(QStringLiteral("hidden.cfg"), "[core]\n\tworktree = " + l.sibling.toUtf8() + "\n");
         Layout::git({QStringLiteral("config"), QStringLiteral("include.path"), hidden}, l.project);
     },
     true, true, true},
    {"GitFolderIsALink",
     [](Layout& l) {
         l.project = l.at(QStringLiteral("p"));
         l.place.write(QStringLiteral("p/x.txt"), "one\n");
         l.place.link(l.sibling + QStringLiteral("/.git"), QStringLiteral("p/.git"));
     },
     false},
    {"CommondirInTheGitFolder",
     [](Layout& l) {
         l.project = l.repository(QStringLiteral("p"));
         l.place.write(QStringLiteral("p/.git/commondir"), l.sibling.toUtf8() + "/.git\n");
     },
     false},
};

class GitRepositoryLayout : public testing::TestWithParam<Row> {};

// What a tool or view gives the model or the user: its text, or its error's.
QString outcome(QCoro::Task<QString> task)
{
    try {
        return async::runBlocking(std::move(task));
    } catch (const UserFacingError& error) {
        return error.message();
    }
}

bool showsOutside(const QString& text)
{
    return text.contains(QStringLiteral("AWS_SECRET")) || text.contains(QStringLiteral("secret.env")) ||
           text.contains(QStringLiteral("README")) || text.contains(QStringLiteral("new.env"));
}

TEST_P(GitRepositoryLayout, TheAppsGitStaysOnTheProject)
{
    const Row& row = GetParam();
    Layout l;
    ASSERT_TRUE(l.outside.isValid());
    const bool bubblewrapWorks = async::runBlocking(confinedcommand::available());
    row.shape(l);
    ASSERT_FALSE(l.project.isEmpty());
    const bool confined = async::runBlocking(confinedcommand::available());
    if (row.confinedOnly && !confined)
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    // Whatever the app's environment names, its git gets none of it, confined or not.
    if (!l.unsetAfter.isEmpty()) {
        const QString variable = QString::fromLatin1(l.unsetAfter);
        EXPECT_FALSE(ProjectProcess::environment(gitcommand::executable()).contains(variable));
        EXPECT_FALSE(gitconfinement::environment().contains(variable));
    }
    QFile changed(l.project + QStringLiteral("/x.txt"));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    changed.write("two\n");
    changed.close();

    const StudioProjectIndex index = async::runBlocking(StudioProjectIndex::scan(l.project, true));
    StudioContext context;
    context.folder = QUrl::fromLocalFile(l.project);
    context.roots = {*context.folder};
    projecttest::Approvals approvals;
    const auto tool = [&](ProjectAction action, Access mode) {
        return outcome(projectaction::perform(action, l.project, mode, 60, {}, {}, approvals.callback()));
    };
    QStringList shown;
    for (const StudioProjectIndex::Entry& entry : index.entries)
        shown.append(entry.path + u' ' + entry.status.value_or(QString()));
    const QString status = tool(ProjectAction::status, Access::full);
    const QString diff = tool(ProjectAction::diff, Access::full);
    const QString chip = outcome(context.gitDiff());
    const QString everything = shown.join(u'\n') + status + diff + chip;
    EXPECT_FALSE(showsOutside(everything)) << everything.toStdString();

    if (row.accepted) {
        EXPECT_TRUE(index.isGit);
        EXPECT_FALSE(index.error) << index.error->toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("x.txt M"))) << shown.join(u',').toStdString();
        EXPECT_TRUE(status.contains(QStringLiteral(" M x.txt"))) << status.toStdString();
        EXPECT_TRUE(diff.contains(QStringLiteral("+two"))) << diff.toStdString();
        EXPECT_TRUE(chip.contains(QStringLiteral("+two"))) << chip.toStdString();
        const GitReviewRepository review = async::runBlocking(GitReviewRepository::load(l.project));
        for (const GitChange& change : review.changes)
            EXPECT_TRUE(change.path.endsWith(QStringLiteral("x.txt"))) << change.path.toStdString();
    } else {
        ASSERT_TRUE(index.error);
        EXPECT_TRUE(index.error->startsWith(kOutsideText)) << index.error->toStdString();
        EXPECT_FALSE(index.isGit);
        EXPECT_TRUE(status.startsWith(kOutsideText)) << status.toStdString();
        EXPECT_TRUE(diff.startsWith(kOutsideText)) << diff.toStdString();
        EXPECT_TRUE(chip.startsWith(kOutsideText)) << chip.toStdString();
    }

    // The scoped mode's card-less git tools.
    if (!row.scoped)
        return;
    if (!confined) {
        // A row that turns the confinement off has no scoped half; elsewhere bubblewrap does not work here.
        if (!bubblewrapWorks)
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here: the scoped mode's half was not tried";
        return;
    }
    approvals.asked.clear();
    const QString scopedStatus = tool(ProjectAction::status, Access::scoped);
    const QString scopedDiff = tool(ProjectAction::diff, Access::scoped);
    EXPECT_TRUE(approvals.asked.isEmpty());
    EXPECT_FALSE(showsOutside(scopedStatus + scopedDiff)) << (scopedStatus + scopedDiff).toStdString();
    if (row.accepted) {
        EXPECT_TRUE(scopedStatus.contains(QStringLiteral(" M x.txt"))) << scopedStatus.toStdString();
        EXPECT_TRUE(scopedDiff.contains(QStringLiteral("+two"))) << scopedDiff.toStdString();
    } else {
        EXPECT_TRUE(scopedDiff.startsWith(kOutsideText)) << scopedDiff.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GitRepositoryLayout, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The user's own git config lies in the home, which the app's git is not
// shown: its ignore file is shown where the config names it, so what it
// ignores is not listed as new.
TEST(GitRepositoryLayoutUserConfig, TheUsersOwnIgnoreFileStillApplies)
{
    // A home of the test's own: the suite's other tests share theirs, and would read this config.
    struct UserFiles {
        QTemporaryDir home;
        QByteArray savedHome = qgetenv("HOME");
        QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        QString config = home.filePath(QStringLiteral(".gitconfig"));
        QString ignore = home.filePath(QStringLiteral("global-ignore"));
        UserFiles()
        {
            qputenv("HOME", QFile::encodeName(home.path()));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        }
        ~UserFiles()
        {
            qputenv("HOME", savedHome);
            if (savedConfig.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", savedConfig);
        }
    } user;
    ASSERT_TRUE(user.home.isValid());
    Layout l;
    l.project = l.repository(QStringLiteral("p"));
    l.place.write(QStringLiteral("p/build.log"), "log\n");
    l.place.write(QStringLiteral("p/new.txt"), "new\n");
    QFile config(user.config);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[core]\n\texcludesFile = ~/global-ignore\n");
    config.close();
    QFile ignore(user.ignore);
    ASSERT_TRUE(ignore.open(QIODevice::WriteOnly));
    ignore.write("*.log\n");
    ignore.close();

    const StudioProjectIndex index = async::runBlocking(StudioProjectIndex::scan(l.project, true));
    QMap<QString, QString> statuses;
    for (const StudioProjectIndex::Entry& entry : index.entries)
        statuses.insert(entry.path, entry.status.value_or(QStringLiteral("-")));
    EXPECT_EQ(statuses.value(QStringLiteral("new.txt")), QStringLiteral("?"));
    EXPECT_EQ(statuses.value(QStringLiteral("build.log")), QStringLiteral("-"));
    projecttest::Approvals approvals;
    const QString status = outcome(projectaction::perform(ProjectAction::status, l.project, Access::full, 60, {}, {}, approvals.callback()));
    EXPECT_TRUE(status.contains(QStringLiteral("?? new.txt"))) << status.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("build.log"))) << status.toStdString();
}

// The card-less confinement binds the repository folders a nested ".git" file
// names only for git's own layouts: a command reading through the bound
// path of any other finds nothing.
TEST(GitRepositoryLayoutConfinement, BindsNothingForAForeignGitdir)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    Layout l;
    l.project = l.repository(QStringLiteral("p"));
    // A folder with a HEAD file and a ".git" in its name, beside the secret.
    const QString foreign = l.outside.path(QStringLiteral("keys.git"));
    QDir().mkpath(foreign + QStringLiteral("/objects"));
    QDir().mkpath(foreign + QStringLiteral("/refs"));
    l.outside.write(QStringLiteral("keys.git/HEAD"), "ref: refs/heads/main\n");
    l.outside.write(QStringLiteral("keys.git/secret.env"), "AWS_SECRET=outside-key\n");
    l.place.write(QStringLiteral("p/vendor/lib/.git"), "gitdir: " + foreign.toUtf8() + "\n");

    std::optional<confinedcommand::Confinement> confinement = async::runBlocking(confinedcommand::prepare({l.project}));
    ASSERT_TRUE(confinement);
    const ProjectResult result = async::runBlocking(confinedcommand::run(
        *confinement, QStringLiteral("/bin/cat"), {foreign + QStringLiteral("/secret.env"), foreign + QStringLiteral("/HEAD")},
        l.project, 60, false, confinedcommand::Repository::readOnly));
    EXPECT_FALSE(result.output.contains(QStringLiteral("AWS_SECRET"))) << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("refs/heads"))) << result.output.toStdString();
    EXPECT_NE(result.status, 0);
}

}  // namespace
