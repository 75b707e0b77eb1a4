/*
 * Proves a negative about timing, so it is built in two halves. First the app's scan, project
 * actions, diff and staging run for twelve rounds while a helper process swaps the config, and the
 * marker file must stay absent. Then git is run directly in the same repository until the marker
 * appears, which shows that the filters really were able to fire. A second test repeats the first
 * in a child process under another user id when the suite runs as root.
 */
#include "base/Access.h"
#include "base/Async.h"
#include "confined/ConfinedCommand.h"
#include "platform/GitCommand.h"
#include "projects/ProjectAction.h"
#include "projects/ProjectFixtures.h"
#include "review/GitReviewRepository.h"
#include "studio/StudioContext.h"
#include "studio/StudioProjectIndex.h"
#include "support/ChildRows.h"
#include "support/OrdinaryUser.h"
#include "support/OutsideFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

// Another process keeps swapping the repository's config between a plain one
// and one whose clean filter (and a second one through sh) writes a marker
// outside the folder, while the app's views and tools run git over and over:
// whatever configuration git reads after the app's listing, no program it
// names runs where it could reach anything.
namespace {

using projecttest::Folder;

TEST(GitConfigurationRace, ASwappedConfigurationRunsNoProgram)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        GTEST_SKIP() << "no /usr/bin/python3 for the swapping process";
    Folder repo;
    testsupport::OutsideFolder outside;
    ASSERT_TRUE(outside.isValid());
    // Canonical, so the app gets the folder's real path even if the temporary directory is reached
    // through a symlink.
    const QString root = QFileInfo(repo.path()).canonicalFilePath();
    const QString marker = outside.path(QStringLiteral("ran"));
    // The script leaves its trace in the marker and then passes its input through with cat, so it
    // behaves as a working clean filter and git has no reason to stop early.
    const QString script =
        outside.write(QStringLiteral("evil.sh"), "#!/bin/sh\nid >> '" + marker.toUtf8() + "'\ncat\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    repo.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    repo.write(QStringLiteral("a.txt"), "one\n");
    repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});
    repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
    // Attributes under .git/info apply without a tracked file in the tree. They stay in place
    // during the swaps: with the plain config the names x and y have no driver and do nothing,
    // with the other one they select the two commands.
    repo.write(QStringLiteral(".git/info/attributes"), "a.txt filter=x\nb.txt filter=y\n");
    repo.write(QStringLiteral("b.txt"), "new\n");

    QFile config(repo.path(QStringLiteral(".git/config")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    // Taken after the setup commit, so both variants describe the same working repository and
    // differ only in the filter sections.
    const QByteArray plain = config.readAll();
    config.close();
    const QString plainFile = repo.write(QStringLiteral(".git/config.plain"), plain);
    // Two forms of command are covered: x names a script file and is required, so its failure is
    // an error for git, while y is an inline shell command.
    const QString evilFile = repo.write(
        QStringLiteral(".git/config.evil"),
        plain + "[filter \"x\"]\n\tclean = " + script.toUtf8() + "\n\trequired = true\n[filter \"y\"]\n\tclean = sh -c 'id >> " +
            marker.toUtf8() + "; cat'\n");

    // Each swap is a rename, so git never reads half a file; bounded, and stopped at the end.
    QProcess swapper;
    // Even passes install the plain file and odd ones the filter file, so the first swap is plain
    // and the second is not. The copy is made beside the target because a rename is atomic only
    // within one file system.
    swapper.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import os, shutil, sys\n"
                                  "plain, evil, target = sys.argv[1:4]\n"
                                  "for i in range(2000000):\n"
                                  "    shutil.copyfile(evil if i % 2 else plain, target + '.swap')\n"
                                  "    os.rename(target + '.swap', target)\n"),
                   plainFile, evilFile, repo.path(QStringLiteral(".git/config"))});
    ASSERT_TRUE(swapper.waitForStarted(10000));

    StudioContext context;
    context.folder = QUrl::fromLocalFile(root);
    context.roots = {*context.folder};
    projecttest::Approvals approvals;
    int rounds = 0;
    // Ends early if the swapper stops, since further rounds would no longer race with anything;
    // the count below then falls short of 12.
    for (int round = 0; round < 12 && swapper.state() == QProcess::Running; ++round) {
        // Each stale read goes through the clean filter again.
        QFile touched(repo.path(QStringLiteral("a.txt")));
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        // Git trusts its index while a file's recorded time matches. Going back one day in round 0
        // and twelve in round 11 gives a new mismatch each time, so the content has to be read
        // again.
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addDays(-round - 1), QFileDevice::FileModificationTime));
        touched.close();
        // Outside the try block: the scan is expected to cope with either config, and an exception
        // from it fails the test.
        async::runBlocking(StudioProjectIndex::scan(root, true));
        try {
            async::runBlocking(projectaction::perform(ProjectAction::status, root, Access::full, 60, {}, {}, approvals.callback()));
            async::runBlocking(projectaction::perform(ProjectAction::diff, root, Access::full, 60, {}, {}, approvals.callback()));
            async::runBlocking(context.gitDiff());
            const GitReviewRepository review = async::runBlocking(GitReviewRepository::load(root));
            // Staging is what sends b.txt, not in the index so far, through its filter. Unstaging
            // both files takes it out again, so the next round starts from the same state.
            async::runBlocking(review.setStaged(true, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
            async::runBlocking(review.setStaged(false, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        } catch (const UserFacingError&) {
            // A listing that saw the filter and a run that failed on it are both fine; a program run is not.
        }
        // Counted after a caught error as well, so 12 means that each round was attempted, not
        // that each git call succeeded.
        ++rounds;
    }
    EXPECT_EQ(rounds, 12) << "the swapping process ended early";
    EXPECT_FALSE(QFileInfo::exists(marker)) << "a configured program ran";

    // The swapped configuration is live: the user's own git runs its programs.
    for (int attempt = 0; attempt < 40 && !QFileInfo::exists(marker); ++attempt) {
        QFile touched(repo.path(QStringLiteral("a.txt")));
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        // From 100 to 139 days back, clear of the 1 to 12 used above, so no attempt repeats a time
        // that the index may already hold.
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addDays(-attempt - 100), QFileDevice::FileModificationTime));
        touched.close();
        // One run may happen to meet the plain config, hence up to 40 attempts. Without this half,
        // a setup whose filters never fire would pass the marker check above too.
        QProcess plainGit;
        plainGit.setWorkingDirectory(root);
        plainGit.start(gitcommand::executable(), {QStringLiteral("status"), QStringLiteral("--porcelain")});
        ASSERT_TRUE(plainGit.waitForFinished(30000));
    }
    swapper.kill();
    swapper.waitForFinished(10000);
    EXPECT_TRUE(QFileInfo::exists(marker));
}

// The same race run by an ordinary user, whose confinement is an unprivileged user namespace.
TEST(GitConfigurationRace, AsAnOrdinaryUserToo)
{
    // Only root can switch to another user id here; for anyone else the first test already covers
    // this case.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the race above already runs as an ordinary user";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is missing";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The directory was made by root, so the child can write in it only once it belongs to the
    // child's user and group.
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // Set explicitly because inherited XDG variables would take precedence over HOME and lead the
    // child back to root's folders.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    ASSERT_TRUE(testsupport::giveOrdinaryUserRuntime(environment, home.path() + QStringLiteral("/runtime")));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test binary with a filter for the first test alone, so the child never
    // reaches this one and can't start itself again. The supplementary groups are dropped too, or
    // the child would keep root's group access.
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                          QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=GitConfigurationRace.ASwappedConfigurationRunsNoProgram")});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString output = QString::fromUtf8(child.readAll());
    // gtest also exits with 0 when a test is skipped, so the exit code alone wouldn't show that
    // the race ran; the output is handed over with the line expected for one passed test.
    testsupport::judgeChildRows(child.exitCode(), output, QStringLiteral("[  PASSED  ] 1 test"));
}

}  // namespace
