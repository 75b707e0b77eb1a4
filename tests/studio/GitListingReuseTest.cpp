#include "base/Access.h"
#include "base/Async.h"
#include "platform/CommandSandbox.h"
#include "projects/ProjectAction.h"
#include "projects/ProjectFixtures.h"
#include "projects/git/GitListingCache.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

// The app's git keeps its configuration listing for the next command while
// the files git reads for it are unchanged. A repository whose configuration
// gains a required clean filter ("false", so a command that runs it fails)
// after the listing was kept, by each road git reads a configuration, is
// listed again before the next command, which runs with the filter off.
namespace {

using projecttest::Folder;

// As long as the filter section below, so it can be swapped in without a change of size.
const QByteArray kFilter = "[filter \"x\"]\n\tclean = false\n\trequired = true\n";
const QByteArray kPadding = "# " + QByteArray(kFilter.size() - 3, '.') + "\n";

struct Repository {
    Folder folder;
    QString root = QFileInfo(folder.path()).canonicalFilePath();

    Repository()
    {
        folder.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        folder.write(QStringLiteral("a.txt"), "one\n");
        folder.git({QStringLiteral("add"), QStringLiteral("a.txt")});
        folder.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        folder.write(QStringLiteral(".git/info/attributes"), "a.txt filter=x\n");
        // The same size as the index holds and another time: git reads it again, through any clean filter.
        folder.write(QStringLiteral("a.txt"), "two\n");
        QFile file(folder.path(QStringLiteral("a.txt")));
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-400), QFileDevice::FileModificationTime));
    }
    void config(const QString& key, const QString& value) const
    {
        folder.git({QStringLiteral("config"), key, value});
    }
    QString gitPath(const QString& relative) const { return root + QStringLiteral("/.git/") + relative; }
    // The text of the file at the place, written over its first bytes: the same file, the same size if bytes are.
    void overwrite(const QString& relative, const QByteArray& bytes) const
    {
        const QByteArray name = QFile::encodeName(gitPath(relative));
        struct stat before {};
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        QFile file(gitPath(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(file.size() - bytes.size()));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        // Only the change time tells.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(name.constData(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_ino, before.st_ino);
    }
    void append(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(gitPath(relative));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }
};

struct Row {
    const char* name;
    std::function<void(const Repository&)> before;  // the repository's shape when the listing is kept
    std::function<void(const Repository&)> change;  // what turns the filter on afterwards
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

const Row kRows[] = {
    {"ConfigRewrittenInPlaceAtTheSameSizeAndTime", [](const Repository& r) { r.append(QStringLiteral("config"), kPadding); },
     [](const Repository& r) { r.overwrite(QStringLiteral("config"), kFilter); }},
    {"ConfigReplacedByRename", [](const Repository&) {},
     [](const Repository& r) {
         QFile config(r.gitPath(QStringLiteral("config")));
         ASSERT_TRUE(config.open(QIODevice::ReadOnly));
         const QByteArray text = config.readAll() + kFilter;
         config.close();
         r.folder.write(QStringLiteral(".git/config.new"), text);
         ASSERT_EQ(::rename(QFile::encodeName(r.gitPath(QStringLiteral("config.new"))).constData(),
                            QFile::encodeName(r.gitPath(QStringLiteral("config"))).constData()),
                   0);
     }},
    {"IncludedFileChanged",
     [](const Repository& r) {
         r.folder.write(QStringLiteral(".git/more.cfg"), kPadding);
         r.config(QStringLiteral("include.path"), QStringLiteral("more.cfg"));
     },
     [](const Repository& r) { r.overwrite(QStringLiteral("more.cfg"), kFilter); }},
    {"IncludedFileAppears", [](const Repository& r) { r.config(QStringLiteral("include.path"), QStringLiteral("later.cfg")); },
     [](const Repository& r) { r.folder.write(QStringLiteral(".git/later.cfg"), kFilter); }},
    // Relative to the file that names it, in a folder of its own.
    {"NestedIncludeChanged",
     [](const Repository& r) {
         r.folder.write(QStringLiteral(".git/inc/deeper.cfg"), kPadding);
         r.folder.write(QStringLiteral(".git/inc/more.cfg"), "[include]\n\tpath = deeper.cfg\n");
         r.config(QStringLiteral("include.path"), QStringLiteral("inc/more.cfg"));
     },
     [](const Repository& r) { r.overwrite(QStringLiteral("inc/deeper.cfg"), kFilter); }},
    {"BranchSwitchMeetsAConditionalInclude",
     [](const Repository& r) {
         r.folder.write(QStringLiteral(".git/cond.cfg"), kFilter);
         r.config(QStringLiteral("includeIf.onbranch:other.path"), QStringLiteral("cond.cfg"));
         r.folder.git({QStringLiteral("branch"), QStringLiteral("other")});
     },
     [](const Repository& r) { r.folder.write(QStringLiteral(".git/HEAD"), "ref: refs/heads/other\n"); }},
    {"WorktreeConfigurationAppears",
     [](const Repository& r) {
         r.config(QStringLiteral("core.repositoryFormatVersion"), QStringLiteral("1"));
         r.config(QStringLiteral("extensions.worktreeConfig"), QStringLiteral("true"));
     },
     [](const Repository& r) { r.folder.write(QStringLiteral(".git/config.worktree"), kFilter); }},
};

class GitListingReuse : public testing::TestWithParam<Row> {};

// What the git_status tool gives the model: one git command.
QString status(const QString& root)
{
    projecttest::Approvals approvals;
    try {
        return async::runBlocking(projectaction::perform(ProjectAction::status, root, Access::full, 60, {}, {}, approvals.callback()));
    } catch (const UserFacingError& error) {
        return error.message();
    }
}

void expectChanged(const QString& root)
{
    const QString text = status(root);
    EXPECT_TRUE(text.contains(QStringLiteral(" M a.txt"))) << text.toStdString();
}

TEST_P(GitListingReuse, AChangedConfigurationIsListedAgainBeforeTheNextCommand)
{
    const Row& row = GetParam();
    Repository r;
    row.before(r);
    // Files changed just before a listing are never relied on.
    QThread::msleep(1100);

    const qint64 first = gitlisting::made();
    expectChanged(r.root);
    EXPECT_EQ(gitlisting::made(), first + 1);
    expectChanged(r.root);
    EXPECT_EQ(gitlisting::made(), first + 1) << "the listing was not kept";

    row.change(r);
    expectChanged(r.root);
    EXPECT_EQ(gitlisting::made(), first + 2);

    // The filter is live: the user's own git runs it and fails.
    QProcess plain;
    plain.setWorkingDirectory(r.root);
    QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
    english.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    plain.setProcessEnvironment(english);
    plain.start(QStringLiteral("/usr/bin/git"), {QStringLiteral("status"), QStringLiteral("--porcelain")});
    ASSERT_TRUE(plain.waitForFinished(30000));
    EXPECT_NE(plain.exitCode(), 0);
    EXPECT_TRUE(plain.readAllStandardError().contains("clean filter"));
}

INSTANTIATE_TEST_SUITE_P(Roads, GitListingReuse, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A listing of files changed while it was made, or just before, is made again for the next command.
TEST(GitListingReuseLater, AFreshlyWrittenConfigurationIsNotKept)
{
    Repository r;
    r.append(QStringLiteral("config"), "# written now\n");
    const qint64 first = gitlisting::made();
    expectChanged(r.root);
    expectChanged(r.root);
    EXPECT_EQ(gitlisting::made(), first + 2);
}

// Where git runs unconfined it reads the app's own environment too: a configuration the environment
// gains after the listing was kept (here a work tree elsewhere) is listed, and refused, before the next command.
TEST(GitListingReuseLater, TheEnvironmentsConfigurationIsPartOfTheKeptListing)
{
    struct Unconfined {
        QString sandbox = commandsandbox::executable();
        QTemporaryDir missing;
        Unconfined() { commandsandbox::setExecutable(missing.path() + QStringLiteral("/no-bwrap")); }
        ~Unconfined()
        {
            commandsandbox::setExecutable(sandbox);
            for (const char* name : {"GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0"})
                qunsetenv(name);
        }
    } unconfined;
    Repository r;
    Folder elsewhere;
    QThread::msleep(1100);
    const qint64 first = gitlisting::made();
    expectChanged(r.root);
    expectChanged(r.root);
    EXPECT_EQ(gitlisting::made(), first + 1);

    qputenv("GIT_CONFIG_COUNT", "1");
    qputenv("GIT_CONFIG_KEY_0", "core.worktree");
    qputenv("GIT_CONFIG_VALUE_0", QFile::encodeName(elsewhere.path()));
    EXPECT_TRUE(status(r.root).startsWith(QStringLiteral("仓库位于项目之外："))) << status(r.root).toStdString();
    EXPECT_EQ(gitlisting::made(), first + 2);
}

}  // namespace
