#include "base/Async.h"
#include "confined/ConfinedCommand.h"
#include "platform/CommandSandbox.h"
#include "projects/ProjectFixtures.h"
#include "projects/git/GitConfinement.h"
#include "projects/process/ProjectProcess.h"
#include "support/ChildRows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <unistd.h>

// What a program a repository's configuration slips past the listing could
// do in the app's git confinement, run as that program (a shell) in the view
// the app's git gets: a reading command's view keeps the repository, the
// project and the root read-only; a staging command's may write the repository.
namespace {

using projecttest::Folder;

struct Place {
    Folder folder;
    QString root = QFileInfo(folder.path()).canonicalFilePath();
    gitconfinement::View view;

    Place()
    {
        folder.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        folder.write(QStringLiteral("a.txt"), "one\n");
        view.project = root;
        view.directory = root;
        view.layout = RepositoryLayout::find(root);
    }
};

struct Row {
    const char* name;
    bool writesRepository;
    // The shell command the program runs; %1 is the project.
    const char* command;
    bool succeeds;
    // A file it would leave, relative to the project ("" for none to look at).
    const char* left;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

const Row kRows[] = {
    {"AReadingCommandLeavesTheRepositoryAlone", false, "echo x > %1/.git/planted", false, ".git/planted"},
    {"AReadingCommandLeavesTheHooksAlone", false, "mkdir -p %1/.git/hooks && echo x > %1/.git/hooks/pre-commit", false,
     ".git/hooks/pre-commit"},
    {"AStagingCommandWritesTheRepository", true, "echo x > %1/.git/planted", true, ".git/planted"},
    {"TheProjectStaysReadOnlyForAStagingCommand", true, "echo x > %1/planted", false, "planted"},
    {"TheRootIsReadOnly", false, "mkdir /planted", false, ""},
    {"TheScratchFolderIsWritable", false, "echo x > /tmp/scratch && cat /tmp/scratch", true, ""},
};

class GitConfinementView : public testing::TestWithParam<Row> {};

TEST_P(GitConfinementView, WhatAProgramInTheViewCanWrite)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    const Row& row = GetParam();
    Place place;
    ASSERT_TRUE(place.view.layout);
    place.view.writesRepository = row.writesRepository;
    const QString command = QString::fromLatin1(row.command).arg(place.root);
    const ProjectResult result = async::runBlocking(ProjectProcess::runApart(
        commandsandbox::executable(),
        gitconfinement::arguments(place.view, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}), place.root, 30,
        gitconfinement::environment()));
    EXPECT_EQ(result.status == 0, row.succeeds) << result.status << ' ' << result.errors.toStdString();
    if (*row.left)
        EXPECT_EQ(QFileInfo::exists(place.folder.path(QString::fromLatin1(row.left))), row.succeeds);
}

INSTANTIATE_TEST_SUITE_P(Views, GitConfinementView, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The same rows run by an ordinary user, whose confinement is an unprivileged user namespace.
TEST(GitConfinementViewAsAUser, AsAnOrdinaryUserToo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the rows above already run as an ordinary user";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is missing";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                          QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=Views/GitConfinementView.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    testsupport::judgeChildRows(child.exitCode(), output, QStringLiteral("[  PASSED  ] %1 tests").arg(std::size(kRows)));
}

}  // namespace
