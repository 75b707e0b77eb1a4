/*
 * Runs real shell commands through confinedcommand::run and checks what they leave on the host.
 * The fixture supplies one writable project folder and two folders outside it, and skips its tests
 * where bubblewrap cannot work. Its tests cover file writes, network access and leftover
 * processes, and look for the note that is added when output shows a refusal. Two plain tests need
 * no sandbox: one feeds sample output to the refusal check, the other points the sandbox at a
 * missing executable.
 */
#include "ProjectFixtures.h"

#include "platform/CommandSandbox.h"
#include "projects/ConfinedCommand.h"
#include "projects/ProjectProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QUuid>

using namespace projecttest;

namespace {

// Whether a confined command sees path only inside an empty private folder
// (a checkout under /tmp, say): a write there then finds no folder at all
// instead of a read-only one.
static bool hiddenWhenConfined(const QString& path)
{
    // The added slash keeps a sibling from matching: with /tmp hidden, /tmp/a is inside it but
    // /tmpfiles is not.
    for (const QString& hidden : commandsandbox::hiddenFolders(QDir::homePath()))
        if (path == hidden || path.startsWith(hidden + QLatin1Char('/')))
            return true;
    return false;
}

// A working folder, a folder beside it that a command must not reach, and
// one outside every hidden folder (under the test's own working folder), so
// a write there is refused rather than lost in a private /tmp.
class ConfinedCommand : public testing::Test {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here; the refusal has its own test";
        ASSERT_TRUE(visible.isValid());
        // Symbolic links are resolved here, so the folder given to the sandbox and the paths
        // compared later are the same real path.
        folder = QDir(project.path()).canonicalPath();
    }
    // The executable path is a setting outside the fixture, so the usual one is put back for
    // whatever test runs next.
    void TearDown() override { commandsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap")); }

    // The project folder is both the place where the command starts and the single entry in the
    // list of folders passed along. The call blocks until the command has ended.
    ProjectResult run(const QString& command, double timeout = 60)
    {
        return async::runBlocking(confinedcommand::run(QStringLiteral("/bin/zsh"), {QStringLiteral("-lc"), command}, folder,
                                                       {folder}, timeout, false));
    }

    Folder project;
    Folder beside;
    QTemporaryDir visible{QDir::currentPath() + QStringLiteral("/confined-XXXXXX")};
    QString folder;
};

TEST_F(ConfinedCommand, WritesStayInTheFolderAndRefusalsSaySo)
{
    struct Case {
        const char* name;
        QString command;
        QString createdOnHost;  // must exist after the run, or must not when refused
        bool created;
        bool note;
    };
    const QString outside = visible.path() + QStringLiteral("/escaped");
    const QString home = QDir::homePath() + QStringLiteral("/escaped-home");
    // The note is expected where a write meets a read-only file system. In a hidden folder the
    // path is simply absent and the shell reports a missing folder, so the home and /tmp rows
    // expect no note, and the ReadOnlyElsewhere row expects one only if its target is not hidden.
    const Case cases[] = {
        {"InsideTheFolder", QStringLiteral("echo ok > made && cat made"), folder + QStringLiteral("/made"), true, false},
        {"ReadOnlyElsewhere", QStringLiteral("echo x > '%1'").arg(outside), outside, false, !hiddenWhenConfined(outside)},
        {"HomeIsPrivate", QStringLiteral("echo x > '%1'; echo x > \"$HOME/y\"").arg(home), home, false, false},
        {"TmpIsPrivate", QStringLiteral("echo x > '%1/escaped-tmp'").arg(beside.path()), beside.path(QStringLiteral("escaped-tmp")),
         false, false},
        {"RepositoryIsReadOnly", QStringLiteral("mkdir -p .git/hooks; echo x > .git/hooks/post-commit"),
         folder + QStringLiteral("/.git/hooks/post-commit"), false, true},
    };
    // The .git folder is in place before the first command, so the last row tries to add hooks to
    // an existing repository folder.
    QDir().mkpath(folder + QStringLiteral("/.git"));
    for (const Case& c : cases) {
        const ProjectResult result = run(c.command);
        EXPECT_EQ(QFile::exists(c.createdOnHost), c.created) << c.name << ": " << result.output.toStdString();
        EXPECT_EQ(result.output.contains(confinedcommand::refusalNote()), c.note) << c.name << ": " << result.output.toStdString();
    }
    // Each run is a new sandbox over the same real folder, so the file made by the first row is
    // still there.
    EXPECT_EQ(run(QStringLiteral("cat made")).output, QStringLiteral("ok\n"));
    const QString scratch = QStringLiteral("/tmp/confined-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // HOME and TMPDIR both point to /tmp inside the sandbox. The command can read back what it
    // wrote there, yet the host never gets the file.
    EXPECT_EQ(run(QStringLiteral("echo $HOME $TMPDIR; echo x > %1 && cat %1").arg(scratch)).output, QStringLiteral("/tmp /tmp\nx\n"));
    EXPECT_FALSE(QFile::exists(scratch));
}

TEST_F(ConfinedCommand, NoConnectionLeavesAndNoProcessIsLeftBehind)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The first connection aims at a server that really listens on the host's loopback, so
    // "Connection refused" shows that the command has a loopback of its own. The second aims
    // outside, where the refusal note is expected. tail -1 keeps just the last line of each Python
    // traceback.
    const ProjectResult connect = run(
        QStringLiteral("python3 -c 'import socket; socket.create_connection((\"127.0.0.1\", %1), 5)' 2>&1 | tail -1; "
                       "python3 -c 'import socket; socket.create_connection((\"192.0.2.1\", 80), 5)' 2>&1 | tail -1")
            .arg(server.serverPort()));
    // The server learns of a connection through the event loop, so without this call the next
    // check would pass even if one had arrived.
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_TRUE(connect.output.contains(QStringLiteral("Connection refused"))) << connect.output.toStdString();
    EXPECT_TRUE(connect.output.contains(confinedcommand::refusalNote())) << connect.output.toStdString();

    // A child that keeps the output open ends with the command, well before its own time.
    QElapsedTimer timer;
    // The background sleep inherits the output pipe. Waiting for that pipe to close by itself
    // would last until the 100 second timeout, so finishing under 60 seconds shows that the child
    // was ended with its shell.
    timer.start();
    const ProjectResult detached = run(QStringLiteral("sleep 120 & echo started"), 100);
    EXPECT_EQ(detached.status, 0);
    EXPECT_EQ(detached.output, QStringLiteral("started\n"));
    EXPECT_LT(timer.elapsed(), 60000);
}

TEST(ConfinedCommandNote, FollowsTheSystemsRefusalsOnly)
{
    struct Row {
        const char* name;
        const char* output;
        bool refused;
    };
    // The positive rows take the wording of several programs and one translated message. The last
    // row has the bare word EROFS in source code, which must not count as a refusal.
    const Row rows[] = {
        {"ShellRedirection", "zsh:1: read-only file system: /work/x", true},
        {"Python", "OSError: [Errno 30] Read-only file system: '/work/x'", true},
        {"Node", "Error: EROFS: read-only file system, open '/work/x'", true},
        {"ChineseLocale", "zsh:1: 只读文件系统: /work/x", true},
        {"Unreachable", "OSError: [Errno 101] Network is unreachable", true},
        {"NodeLookup", "Error: getaddrinfo EAI_AGAIN registry.npmjs.org", true},
        {"Curl", "curl: (6) Could not resolve host: example.com", true},
        {"PlainOutput", "Ran 2 tests in 0.001s\n\nOK", false},
        {"AWordInASource", "src/fs.c:12: return -EROFS;", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(confinedcommand::showsRefusal(QString::fromUtf8(row.output)), row.refused) << row.name;
}

TEST(ConfinedCommandSeam, WithoutBubblewrapItIsUnavailable)
{
    commandsandbox::setExecutable(QStringLiteral("/nonexistent/bwrap"));
    EXPECT_FALSE(async::runBlocking(confinedcommand::available()));
    // A plain TEST has no TearDown, so the path is put back here by hand.
    commandsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap"));
}

}  // namespace
