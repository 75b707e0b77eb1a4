/*
 * Exercises git commands that are batched into one bubblewrap sandbox, against real temporary
 * repositories and the real bwrap. Repository builds the work tree, CountedSandbox puts a counting
 * script in bwrap's place, and a test compares the number of starts before and after a view is
 * read to see whether a confinement was shared, reused or made anew. The sandbox executable, the
 * environment, the listing cache and the kept sessions outlive a single call, so tests restore or
 * clear them and take their baseline count after the availability check. The last tests leave the
 * sandbox out and drive the runner's session and its record parser directly.
 */
#include "OwnGitHome.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "confined/ConfinedCommand.h"
#include "platform/AppPaths.h"
#include "platform/CommandSandbox.h"
#include "platform/GitCommand.h"
#include "projects/ProjectFixtures.h"
#include "projects/git/GitConfinement.h"
#include "projects/git/GitListingCache.h"
#include "projects/git/GitRunner.h"
#include "projects/git/GitSessions.h"
#include "projects/git/ProjectGit.h"
#include "projects/process/ProjectProcess.h"
#include "review/GitReviewRepository.h"
#include "studio/StudioContext.h"
#include "studio/StudioProjectIndex.h"

#include <QProcess>
#include <QTest>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include <cstdio>

// A view's git commands run side by side in one confinement: each keeps its
// own exit, output, errors and timeout, and the confinement keeps its rules.
namespace {

using projecttest::Folder;

// bubblewrap behind a stand-in that counts its starts.
struct CountedSandbox {
    // Must be declared before log, whose initializer asks this folder for its path.
    Folder aside;
    QString log = aside.path(QStringLiteral("starts"));

    CountedSandbox()
    {
        // The script appends one line for each start and then execs the real bwrap with its
        // arguments unchanged. Because of exec no shell stays in between, so signals, pipes and
        // the exit status are bwrap's own.
        const QString script = aside.write(
            QStringLiteral("bwrap"), "#!/bin/sh\necho x >> '" + log.toUtf8() + "'\nexec /usr/bin/bwrap \"$@\"\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        commandsandbox::setExecutable(script);
    }
    // Sets the fixed system path rather than the value found before, so two of these must not be
    // nested: the inner one's end would stop the outer one's counting.
    ~CountedSandbox() { commandsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap")); }
    // Counts the newlines in the log. The log does not exist until the first start, and a file
    // that cannot be opened counts as 0.
    qsizetype starts() const
    {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    }
};

using studiotest::OwnHome;

// A repository with a.txt changed, new.txt untracked and a committed file larger than the output limit.
struct Repository {
    // Declared first so that it is in place before the constructor body runs any git command.
    OwnHome home;
    Folder folder;
    // Git prints the top level with symbolic links resolved, so tests comparing against its output
    // need the canonical path, not the one the temporary folder was made with.
    QString root = QFileInfo(folder.path()).canonicalFilePath();

    Repository()
    {
        folder.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        folder.write(QStringLiteral("a.txt"), "one\n");
        // Twice the limit, so that the blob is cut with a whole limit's worth of bytes still to
        // come. It is committed and never changed, so status does not list it.
        folder.write(QStringLiteral("big.txt"), QByteArray(ProjectProcess::kMaxOutputBytes * 2, 'b'));
        folder.git({QStringLiteral("add"), QStringLiteral("-A")});
        folder.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        // Left unstaged and of another length than the committed text (12 bytes against 4), so the
        // change shows by size as well as by time.
        folder.write(QStringLiteral("a.txt"), "two, longer\n");
        folder.write(QStringLiteral("new.txt"), "new\n");
        // Files changed just before a listing are never relied on.
        QThread::msleep(1100);
    }
};

// Each test that needs bubblewrap asks this first and skips itself, since GTEST_SKIP returns only
// from the function it stands in. A machine without user namespaces then reports skips, not
// failures.
bool confined()
{
    return async::runBlocking(confinedcommand::available());
}

struct CommandRow {
    const char* name;
    QStringList subcommand;
    double timeoutSeconds;
    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this check, so
    // the rows after it are still checked.
    std::function<void(const Repository&, const projectgit::Outcome&)> check;
};

// Compared character for character with the end of a cut output, the leading newline included.
const QString kCut = QStringLiteral("\n（其余输出已截断）");

const CommandRow kCommands[] = {
    {"TopLevel", {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, 10,
     [](const Repository& r, const projectgit::Outcome& o) {
         ASSERT_TRUE(o.result);
         EXPECT_EQ(o.result->status, 0);
         // Git ends the path with one newline, and the output is expected to keep it untrimmed.
         EXPECT_EQ(o.result->output, r.root + u'\n');
     }},
    {"Status", {QStringLiteral("status"), QStringLiteral("--porcelain=v1")}, 10,
     [](const Repository&, const projectgit::Outcome& o) {
         ASSERT_TRUE(o.result);
         EXPECT_EQ(o.result->status, 0);
         EXPECT_EQ(o.result->output, QStringLiteral(" M a.txt\n?? new.txt\n"));
         EXPECT_EQ(o.result->errors, QString());
     }},
    {"FailsWithItsOwnCodeAndErrors", {QStringLiteral("cat-file"), QStringLiteral("-t"), QStringLiteral("no-such-object")}, 10,
     [](const Repository&, const projectgit::Outcome& o) {
         ASSERT_TRUE(o.result);
         // Git's status for a fatal error. It has to arrive as a result with its own code, not as
         // an error of the whole batch.
         EXPECT_EQ(o.result->status, 128);
         EXPECT_EQ(o.result->output, QString());
         EXPECT_TRUE(o.result->errors.contains(QStringLiteral("no-such-object"))) << o.result->errors.toStdString();
     }},
    {"OutputCutAtTheLimit", {QStringLiteral("cat-file"), QStringLiteral("blob"), QStringLiteral("HEAD:big.txt")}, 10,
     [](const Repository&, const projectgit::Outcome& o) {
         ASSERT_TRUE(o.result);
         // Status 0 means git finished normally although half of its output was dropped; the cut
         // is reported by truncated alone.
         EXPECT_EQ(o.result->status, 0);
         EXPECT_TRUE(o.result->truncated);
         EXPECT_EQ(o.result->output, QString(ProjectProcess::kMaxOutputBytes, u'b') + kCut);
     }},
    {"TimesOutAlone", {QStringLiteral("status"), QStringLiteral("--porcelain=v1")}, 0,
     [](const Repository&, const projectgit::Outcome& o) {
         // The same subcommand as the Status row but with a limit of 0 seconds. That row
         // succeeding in the same batch shows that the limit belongs to one command. A timeout
         // arrives as error, which take() throws.
         ASSERT_TRUE(o.error);
         try {
             o.take();
         } catch (const WorkspaceError& error) {
             EXPECT_EQ(error.message(), QStringLiteral("命令执行超时。"));
         }
     }},
    // The repository is shown read-only to reading commands.
    {"WritesNothing", {QStringLiteral("update-ref"), QStringLiteral("refs/heads/written"), QStringLiteral("HEAD")}, 10,
     [](const Repository& r, const projectgit::Outcome& o) {
         ASSERT_TRUE(o.result);
         // Creating a branch means writing inside .git, which a read-only mount refuses. The file
         // is looked for from outside as well, so a write that went through despite a failing
         // status would be noticed.
         EXPECT_NE(o.result->status, 0);
         EXPECT_FALSE(QFileInfo::exists(r.root + QStringLiteral("/.git/refs/heads/written")));
     }},
    // The app's own variables stay outside.
    {"EnvironmentLeftOutside", {QStringLiteral("var"), QStringLiteral("GIT_AUTHOR_IDENT")}, 10,
     [](const Repository&, const projectgit::Outcome& o) {
         ASSERT_TRUE(o.result);
         EXPECT_FALSE(o.result->output.contains(QStringLiteral("Outside Name"))) << o.result->output.toStdString();
     }},
};

TEST(GitRunTogether, EachCommandKeepsItsOwnOutcomeInOneConfinement)
{
    if (!confined())
        GTEST_SKIP() << "bubblewrap cannot make its namespaces here";
    Repository r;
    CountedSandbox sandbox;
    // Set after the repository was built, so its commit does not carry this name. Git would prefer
    // these variables to any configured identity, so a leak would show in the output of git var.
    qputenv("GIT_AUTHOR_NAME", "Outside Name");
    qputenv("GIT_AUTHOR_EMAIL", "outside@example.invalid");
    QList<projectgit::Command> commands;
    for (const CommandRow& row : kCommands)
        commands.append({{}, row.subcommand, row.timeoutSeconds});
    // The first refresh lists the configuration and runs every command in the same start.
    const qsizetype probed = (async::runBlocking(confinedcommand::available()), sandbox.starts());
    QList<projectgit::Outcome> outcomes = async::runBlocking(projectgit::runTogether(r.root, commands));
    EXPECT_EQ(sandbox.starts(), probed + 1);
    ASSERT_EQ(outcomes.size(), qsizetype(std::size(kCommands)));
    // Outcomes are matched to rows by position: outcome i must belong to command i, whatever order
    // the commands finish in.
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(kCommands[i].name);
        kCommands[i].check(r, outcomes[i]);
    }
    // With the listing kept, in a confinement of its own.
    gitsessions::clear();
    outcomes = async::runBlocking(projectgit::runTogether(r.root, commands));
    // Unset only after the second run, so that both passes had the variables to keep out.
    qunsetenv("GIT_AUTHOR_NAME");
    qunsetenv("GIT_AUTHOR_EMAIL");
    EXPECT_EQ(sandbox.starts(), probed + 2);
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(kCommands[i].name);
        kCommands[i].check(r, outcomes[i]);
    }
}

// The files tab and the review read right in one confinement, which the next view takes up while what it
// shows is unchanged.
TEST(GitRunTogether, TheFilesTabAndTheReviewShareTheirConfinement)
{
    if (!confined())
        GTEST_SKIP() << "bubblewrap cannot make its namespaces here";
    Repository r;
    CountedSandbox sandbox;
    async::runBlocking(confinedcommand::available());
    // Without a cached listing the scan has to list the configuration too, which is what makes the
    // single start below worth checking.
    gitlisting::clear();
    const qsizetype first = sandbox.starts();
    const StudioProjectIndex index = async::runBlocking(StudioProjectIndex::scan(r.root, true));
    EXPECT_EQ(sandbox.starts(), first + 1) << "the listing and the commands in one";
    EXPECT_TRUE(index.isGit);
    EXPECT_FALSE(index.error);
    QMap<QString, QString> statuses;
    for (const StudioProjectIndex::Entry& entry : index.entries)
        statuses.insert(entry.path, entry.status.value_or(QString()));
    EXPECT_EQ(statuses.value(QStringLiteral("a.txt")), QStringLiteral("M"));
    EXPECT_EQ(statuses.value(QStringLiteral("new.txt")), QStringLiteral("?"));
    // The default "absent" tells a file that is missing from the index apart from one listed
    // without a status. Only the second compares equal to an empty string.
    EXPECT_EQ(statuses.value(QStringLiteral("big.txt"), QStringLiteral("absent")), QString());

    const GitReviewRepository review = async::runBlocking(GitReviewRepository::load(r.root));
    // Still the scan's one start: loading the review added none.
    EXPECT_EQ(sandbox.starts(), first + 1);
    EXPECT_EQ(review.root, r.root);
    QStringList changed;
    for (const GitChange& change : review.changes)
        changed << change.path;
    EXPECT_EQ(changed, (QStringList{QStringLiteral("a.txt"), QStringLiteral("new.txt")}));

    // A change to the work tree is read through the same confinement.
    r.folder.write(QStringLiteral("later.txt"), "later\n");
    const GitReviewRepository again = async::runBlocking(GitReviewRepository::load(r.root));
    EXPECT_EQ(sandbox.starts(), first + 1);
    // a.txt and new.txt as before, plus later.txt. The kept confinement shows the live folder, so
    // a new file needs no new start.
    EXPECT_EQ(again.changes.size(), 3);
}

// What a command leaves running ends with its batch: a kept confinement holds
// nothing of an earlier view's commands.
TEST(GitRunTogether, WhatACommandLeftRunningEndsWithItsBatch)
{
    if (!confined())
        GTEST_SKIP() << "bubblewrap cannot make its namespaces here";
    const QString runner = gitrunner::program();
    ASSERT_TRUE(QFileInfo(runner).isExecutable()) << runner.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The process id makes the sleep's argument specific to this run, so pgrep and pkill do not
    // hit another run's process. With id 4242 the command line is "sleep 300.4242".
    const QString token = QStringLiteral("300.%1").arg(QCoreApplication::applicationPid());
    const QString program = dir.filePath(QStringLiteral("leaves"));
    {
        // The inner scope closes the file before it is run: the text must be written out, and a
        // file still open for writing can be refused by exec.
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // setsid takes the sleep out of the script's session and process group, so a signal to
        // that group would miss it. Its redirected streams let go of the output pipes, so the
        // command itself can end at once.
        file.write(QStringLiteral("#!/bin/sh\nsetsid sleep %1 </dev/null >/dev/null 2>&1 &\necho started\n").arg(token).toUtf8());
    }
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // pgrep exits with 0 only if something matched. It runs outside the confinement, from where
    // processes in the inner process namespace are visible too.
    const auto running = [&] {
        QProcess look;
        look.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("sleep ") + token});
        look.waitForFinished();
        return look.exitCode() == 0;
    };

    QProcess confinement;
    // The runner becomes process 1 of its own process namespace. The kernel kills everything in
    // that namespace once process 1 ends, so the leftover must be looked for while the runner is
    // still alive.
    confinement.start(QStringLiteral("/usr/bin/bwrap"),
                      {QStringLiteral("--unshare-pid"), QStringLiteral("--as-pid-1"), QStringLiteral("--die-with-parent"),
                       QStringLiteral("--ro-bind"), QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("--dev"),
                       QStringLiteral("/dev"), QStringLiteral("--proc"), QStringLiteral("/proc"), runner, program,
                       QStringLiteral("96000"), QStringLiteral("16000")});
    ASSERT_TRUE(confinement.waitForStarted());
    // One batch of the program alone; the input stays open, as a kept confinement's does.
    confinement.write(gitrunner::request(program, {gitrunner::Command{{}, 5}}));
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Gathered over several reads, because the word may arrive in pieces.
        out += confinement.readAllStandardOutput();
        return out.contains("started");
    }, 10000)) << out.toStdString();
    QTest::qWait(300);
    // The runner's input is still open here, so the sleep being gone is the work of the batch's
    // end and not of the namespace closing.
    EXPECT_FALSE(running()) << "what the command left is still running";
    // End of input is what lets the runner finish. The pkill after it only tidies up when the
    // expectation above has failed.
    confinement.closeWriteChannel();
    confinement.waitForFinished();
    if (running())
        QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-f"), QStringLiteral("sleep ") + token});
}

// The user's ignore file is shown alone: once it is replaced, the next view reads the new one in a new confinement.
TEST(GitRunTogether, AConfinementWhoseFileWasReplacedIsNotTakenUp)
{
    if (!confined())
        GTEST_SKIP() << "bubblewrap cannot make its namespaces here";
    Repository r;
    const QString ignore = apppaths::configHome() + QStringLiteral("/git/ignore");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ignore).path()));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write(ignore, "other.txt\n");
    // Removes the file on every way out, including the early return of a failed ASSERT.
    struct Removed {
        QString path;
        ~Removed() { QFile::remove(path); }
    } removed{ignore};
    CountedSandbox sandbox;
    async::runBlocking(confinedcommand::available());
    const qsizetype first = sandbox.starts();
    const auto changed = [&] {
        QStringList paths;
        for (const GitChange& change : async::runBlocking(GitReviewRepository::load(r.root)).changes)
            paths << change.path;
        return paths;
    };
    EXPECT_EQ(changed(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("new.txt")}));
    EXPECT_EQ(sandbox.starts(), first + 1);

    // Written beside the old file and renamed over it, which gives the path a new inode. A mount
    // of a single file stays with the old inode, so the earlier confinement would go on showing
    // "other.txt".
    write(ignore + QStringLiteral(".new"), "new.txt\n");
    // The C function replaces an existing target, which QFile::rename refuses to do.
    ASSERT_EQ(::rename(QFile::encodeName(ignore + QStringLiteral(".new")).constData(), QFile::encodeName(ignore).constData()), 0);
    // new.txt is now ignored and drops out; a.txt stays because ignore rules do not touch tracked
    // files.
    EXPECT_EQ(changed(), (QStringList{QStringLiteral("a.txt")}));
    EXPECT_EQ(sandbox.starts(), first + 2);
}

// The project folder replaced by another repository while the confinement that showed it is kept: the
// next view reads the folder now at the path, never the one the kept confinement still shows.
TEST(GitRunTogether, AFolderReplacedWhileItsConfinementIsKeptIsReadAfresh)
{
    if (!confined())
        GTEST_SKIP() << "bubblewrap cannot make its namespaces here";
    Repository r;
    Folder other;
    other.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    other.write(QStringLiteral("other.txt"), "other\n");
    other.git({QStringLiteral("add"), QStringLiteral("-A")});
    other.git({QStringLiteral("-c"), QStringLiteral("user.name=u"), QStringLiteral("-c"), QStringLiteral("user.email=u@x"),
               QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
    gitsessions::clear();
    // ls-files reads the index, so it names the tracked files and leaves out the untracked
    // new.txt. That makes the two repositories easy to tell apart at the same path.
    const auto files = [&] {
        const QList<projectgit::Outcome> outcomes =
            async::runBlocking(projectgit::runTogether(r.root, {{{}, {QStringLiteral("ls-files")}, 10}}));
        return outcomes.front().take().output;
    };
    EXPECT_EQ(files(), QStringLiteral("a.txt\nbig.txt\n"));
    // Makes sure there is a kept confinement to be misled by; without one the swap below would
    // prove nothing.
    EXPECT_EQ(gitsessions::kept(), 1);
    const QString aside = r.root + QStringLiteral("-aside");
    ASSERT_TRUE(QDir().rename(r.root, aside));
    ASSERT_TRUE(QDir().rename(other.path(), r.root));
    EXPECT_EQ(files(), QStringLiteral("other.txt\n"));
    // And back: the kept confinement of the other one is not taken up for it either.
    ASSERT_TRUE(QDir().rename(r.root, other.path()));
    // Both folders are back under their own names here, which the fixtures rely on when they go.
    ASSERT_TRUE(QDir().rename(aside, r.root));
    EXPECT_EQ(files(), QStringLiteral("a.txt\nbig.txt\n"));
}

// A kept confinement is looked at again while no view runs: one whose folder or shown file changed ends by
// itself (its runner gone, nothing of the folder held), one unchanged stays for the next view to take up.
struct KeptChangeRow {
    const char* name;
    std::function<void(const Repository&, const QString& ignore)> change;
    // True if the confinement must outlast a check, false if it must end without another view
    // being read.
    bool stays;
};

// Found by GoogleTest through the argument's type. Failure messages then show the row's name
// instead of its raw bytes.
void PrintTo(const KeptChangeRow& row, std::ostream* out)
{
    *out << row.name;
}

class KeptConfinementChanges : public ::testing::TestWithParam<KeptChangeRow> {};

// Counts the direct children of this process named exactly bwrap, one line of pgrep output for
// each. A confinement left by an earlier test would be counted too, hence the clear and the check
// for 0 before use.
qsizetype runnersLeft()
{
    QProcess look;
    look.start(QStringLiteral("pgrep"),
               {QStringLiteral("-P"), QString::number(QCoreApplication::applicationPid()), QStringLiteral("-x"),
                QStringLiteral("bwrap")});
    look.waitForFinished();
    return look.readAllStandardOutput().count('\n');
}

TEST_P(KeptConfinementChanges, EndsWithoutAViewOnceWhatItShowsChanged)
{
    if (!confined())
        GTEST_SKIP() << "bubblewrap cannot make its namespaces here";
    const KeptChangeRow& row = GetParam();
    Repository r;
    const QString ignore = apppaths::configHome() + QStringLiteral("/git/ignore");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ignore).path()));
    {
        QFile file(ignore);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("other.txt\n");
    }
    gitsessions::clear();
    ASSERT_EQ(runnersLeft(), 0);
    EXPECT_EQ(async::runBlocking(GitReviewRepository::load(r.root)).changes.size(), 2);
    ASSERT_EQ(gitsessions::kept(), 1);
    ASSERT_EQ(runnersLeft(), 1);
    const QString aside = r.root + QStringLiteral("-aside");
    row.change(r, ignore);
    if (row.stays) {
        // Waits longer than one check interval, so at least one check has had its turn. qWait
        // keeps the event loop running, which a plain sleep would not.
        QTest::qWait(gitsessions::kCheckMs + 1500);
        EXPECT_EQ(gitsessions::kept(), 1);
        EXPECT_EQ(runnersLeft(), 1);
    } else {
        // Three intervals leave room for a change made just after a check. The session is dropped
        // first and its process goes a little later, so the two are waited for separately.
        EXPECT_TRUE(QTest::qWaitFor([] { return gitsessions::kept() == 0; }, 3 * gitsessions::kCheckMs));
        EXPECT_TRUE(QTest::qWaitFor([] { return runnersLeft() == 0; }, 5000));
    }
    // Only the row that moves the folder away leaves this path behind. Moving it back lets the
    // fixture find its folder again.
    if (QFileInfo::exists(aside))
        QDir().rename(aside, r.root);
    gitsessions::clear();
    QFile::remove(ignore);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores. The Unchanged row does edit a file: a change inside the folder leaves
// the folder itself the same, so its confinement stays.
INSTANTIATE_TEST_SUITE_P(
    GitRunTogether, KeptConfinementChanges,
    ::testing::Values(
        KeptChangeRow{"Unchanged", [](const Repository& r, const QString&) { r.folder.write(QStringLiteral("a.txt"), "three\n"); },
                      true},
        KeptChangeRow{"FolderMovedAway",
                      [](const Repository& r, const QString&) {
                          ASSERT_TRUE(QDir().rename(r.root, r.root + QStringLiteral("-aside")));
                      },
                      false},
        KeptChangeRow{"FolderRemoved",
                      [](const Repository& r, const QString&) { ASSERT_TRUE(QDir(r.root).removeRecursively()); }, false},
        KeptChangeRow{"UserIgnoreReplaced",
                      [](const Repository&, const QString& ignore) {
                          QFile file(ignore + QStringLiteral(".new"));
                          ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                          file.write("new.txt\n");
                          // Closed before the rename so that the whole text is in the file when it
                          // takes the old one's place.
                          file.close();
                          ASSERT_EQ(::rename(QFile::encodeName(file.fileName()).constData(),
                                             QFile::encodeName(ignore).constData()),
                                    0);
                      },
                      false}),
    [](const ::testing::TestParamInfo<KeptChangeRow>& info) { return std::string(info.param.name); });

// A refresh cancelled while its confinement runs gives every command Cancelled.
TEST(GitRunTogether, ACancelledRefreshCancelsEveryCommand)
{
    if (!confined())
        GTEST_SKIP() << "bubblewrap cannot make its namespaces here";
    Repository r;
    async::runBlocking(GitReviewRepository::load(r.root));
    // A confinement slow to start, not a kept one: the cancel lands while the batch is under way.
    gitsessions::clear();
    Folder aside;
    const QString script = aside.write(QStringLiteral("bwrap"), "#!/bin/sh\nsleep 2\nexec /usr/bin/bwrap \"$@\"\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    commandsandbox::setExecutable(script);
    // A scope guard: the deleter ignores its pointer and only sets the real bwrap again. The
    // pointer must not be null or the deleter would not run, and being declared after aside it
    // acts before that folder goes.
    const std::unique_ptr<void, void (*)(void*)> restore(
        &aside, [](void*) { commandsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap")); });
    CancellationToken cancellation;
    // The cancel comes at 300 ms, well inside the script's 2 second sleep. The lambda holds a copy
    // of the token, so the cancel reaches the batch only because copies share their state.
    QTimer::singleShot(300, [cancellation] { cancellation.cancel(); });
    const QList<projectgit::Outcome> outcomes = async::runBlocking(projectgit::runTogether(
        r.root,
        {{{}, {QStringLiteral("status")}, 10}, {{}, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, 10}},
        cancellation));
    // Cancelling must still give one outcome for each command; Cancelled comes out of take(), not
    // out of the call itself.
    ASSERT_EQ(outcomes.size(), 2);
    for (const projectgit::Outcome& outcome : outcomes)
        EXPECT_THROW(outcome.take(), Cancelled);
}

// The chip's status and every one of its diffs (staged, working, untracked) are read in the one confinement
// the status started; the next send takes it up again.
TEST(GitRunTogether, TheChipsDiffsRunInTheStatusConfinement)
{
    if (!confined())
        GTEST_SKIP() << "bubblewrap cannot make its namespaces here";
    Repository r;
    r.folder.write(QStringLiteral("s.txt"), "committed\n");
    r.folder.git({QStringLiteral("add"), QStringLiteral("s.txt")});
    r.folder.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("s")});
    r.folder.write(QStringLiteral("s.txt"), "staged\n");
    r.folder.git({QStringLiteral("add"), QStringLiteral("s.txt")});
    // Three different texts in the commit, the index and the work tree give "MM", so this one file
    // has both a staged and a working diff.
    r.folder.write(QStringLiteral("s.txt"), "staged\nthen worked on\n");
    CountedSandbox sandbox;
    async::runBlocking(confinedcommand::available());
    gitlisting::clear();
    // With neither a listing nor a session kept, the first diff has to do all its work in one new
    // start.
    gitsessions::clear();
    const qsizetype first = sandbox.starts();
    StudioContext context;
    context.folder = QUrl::fromLocalFile(r.root);
    const QString text = async::runBlocking(context.gitDiff());
    EXPECT_EQ(sandbox.starts(), first + 1);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Git 状态\n M a.txt\nMM s.txt\n?? new.txt\n"))) << text.toStdString();
    const qsizetype a = text.indexOf(QStringLiteral("工作树\ndiff --git a/a.txt b/a.txt"));
    const qsizetype staged = text.indexOf(QStringLiteral("暂存区\ndiff --git a/s.txt b/s.txt"));
    const qsizetype worked = text.indexOf(QStringLiteral("工作树\ndiff --git a/s.txt b/s.txt"));
    const qsizetype untracked = text.indexOf(QStringLiteral("未跟踪文件\ndiff --git"));
    // indexOf gives -1 for a missing section. The first must be above 0 and each later one above
    // the one before, so these four lines check presence and order together.
    EXPECT_GT(a, 0) << text.toStdString();
    EXPECT_GT(staged, a);
    EXPECT_GT(worked, staged);
    EXPECT_GT(untracked, worked);
    EXPECT_TRUE(text.contains(QStringLiteral("+then worked on")));
    EXPECT_TRUE(text.contains(QStringLiteral("+new")));

    // Nothing changed in between, so the text must be identical and the number of starts must stay
    // where it was.
    EXPECT_EQ(async::runBlocking(context.gitDiff()), text);
    EXPECT_EQ(sandbox.starts(), first + 1);
}

// A NUL inside an argument cuts it there, as exec does, and never shifts the fields of the commands after it.
TEST(GitRunner, ANulInAnArgumentCutsItAndShiftsNothing)
{
    const QString runner = gitrunner::program();
    ASSERT_TRUE(QFileInfo(runner).isExecutable()) << runner.toStdString();
    Repository r;
    gitrunner::Session session;
    const QString git = gitcommand::executable();
    // The runner is started directly, without bubblewrap, so this test runs even where the others
    // are skipped.
    session.start(runner, gitrunner::arguments(git), r.root, gitconfinement::environment());
    // If the text after the NUL were passed on as an argument of its own, rev-parse would also
    // print the git directory, and the fields of the second command would be read one place off.
    const QString cut = QStringLiteral("--abbrev-ref") + QChar(u'\0') + QStringLiteral("--git-dir");
    const QList<projectgit::Outcome> outcomes = async::runBlocking(session.run(
        {{{QStringLiteral("rev-parse"), cut, QStringLiteral("HEAD")}, 10},
         {{QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, 10}},
        CancellationToken::none()));
    ASSERT_EQ(outcomes.size(), 2);
    ASSERT_TRUE(outcomes[0].result) << "the first command";
    EXPECT_EQ(outcomes[0].result->status, 0);
    // Just the branch name: the first command ran as "rev-parse --abbrev-ref HEAD".
    EXPECT_EQ(outcomes[0].result->output, QStringLiteral("main\n"));
    ASSERT_TRUE(outcomes[1].result) << "the second command";
    EXPECT_EQ(outcomes[1].result->status, 0);
    EXPECT_EQ(outcomes[1].result->output, r.root + u'\n');
    EXPECT_TRUE(session.isOpen()) << "the runner took the batch as it was framed";
}

struct FrameRow {
    const char* name;
    QByteArray bytes;
    // The size of the batch, so valid indexes run from 0 to one less than this.
    qsizetype commands;
    // In the order the records arrive, which need not be the order of the commands.
    QList<qsizetype> indexes;  // of the records read
};

void PrintTo(const FrameRow& row, std::ostream* out)
{
    *out << row.name;
}

class GitRunnerFrames : public testing::TestWithParam<FrameRow> {};

// The records are read by their lengths; what is not whole or names no command ends the reading.
TEST_P(GitRunnerFrames, ReadsTheWholeRecordsBeforeAnyFault)
{
    const FrameRow& row = GetParam();
    const QList<gitrunner::Record> records = gitrunner::parse(row.bytes, row.commands);
    QList<qsizetype> indexes;
    for (const gitrunner::Record& record : records)
        indexes << record.index;
    EXPECT_EQ(indexes, row.indexes);
}

// In the first row the header "1 x 0 3 0 2 0" announces bodies of 3 and 2 bytes, "ab" with its
// newline and "cd"; the next header follows directly, giving 1, 0. In the second, the 14 announced
// bytes are exactly the line that looks like a header, so only record 0 is read. In the third, 9
// bytes are announced but 5 are there, so reading stops after record 0. The very large length fits
// a signed 64-bit number and must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Frames, GitRunnerFrames,
    testing::Values(
        FrameRow{"TwoWhole", QByteArray("1 x 0 3 0 2 0\nab\ncd0 s 9 0 0 0 0\n"), 2, {1, 0}},
        FrameRow{"OutputHoldingAHeaderLikeLine", QByteArray("0 x 0 14 0 0 0\n1 x 0 0 0 0 0\n"), 2, {0}},
        FrameRow{"BodyShorterThanItsLengths", QByteArray("0 x 0 2 0 0 0\nab1 x 0 9 0 0 0\nshort"), 2, {0}},
        FrameRow{"IndexBeyondTheCommands", QByteArray("2 x 0 0 0 0 0\n"), 2, {}},
        FrameRow{"UnknownEnd", QByteArray("0 q 0 0 0 0 0\n"), 1, {}},
        FrameRow{"SignedLength", QByteArray("0 x 0 -1 0 0 0\n"), 1, {}},
        FrameRow{"LengthPastAnyBuffer", QByteArray("0 x 0 999999999999999999 0 0 0\n"), 1, {}},
        FrameRow{"HeaderWithoutItsEnd", QByteArray("0 x 0 0 0 0 0"), 1, {}}),
    [](const testing::TestParamInfo<FrameRow>& info) { return std::string(info.param.name); });

}  // namespace
