/*
 * Runs shell commands through StudioDualDraft::verifyDraft and checks what they can read, write,
 * reach and leave behind. The fixture builds one draft copy in a temporary folder, and run()
 * blocks on the coroutine until it yields a status with output or throws WorkspaceError. Tests
 * that need real confinement begin with REQUIRE_SANDBOX, which probes with a trivial command and
 * skips where namespaces are refused. The final test instead swaps in a fake sandbox program, a
 * setting that outlives the test object, so TearDown has to put it back.
 */
#include "studio/StudioDualDraftTools.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "platform/DraftSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A copy with one source file, as the shadow preparation leaves it.
class DraftSandbox : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/A");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/src")));
        QFile file(root + QStringLiteral("/src/main.c"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("int main(void) { return 0; }\n");
    }

    // Runs even after a failed assertion, so the fake program set by one test cannot carry over
    // into the next.
    void TearDown() override { draftsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap")); }

    // A command that runs and fails comes back as a nonzero status; a refusal or a timeout arrives
    // as a thrown WorkspaceError.
    ProjectResult run(const QString& command, double timeout = StudioDualDraft::kCommandTimeoutSeconds,
                      CancellationToken token = CancellationToken::none())
    {
        return async::runBlocking(StudioDualDraft::verifyDraft(command, root, root, token, timeout));
    }

    // Skips the test when this machine cannot make the sandbox's namespaces.
    bool sandboxWorks()
    {
        // The probe's status is ignored, since only a throw matters here. Just the exact
        // "unavailable" text leads to a skip; another error is rethrown so that a real defect
        // fails the test instead of hiding it.
        try {
            run(QStringLiteral("exit 0"));
            return true;
        } catch (const WorkspaceError& error) {
            if (error.message() == draftsandbox::unavailableText())
                return false;
            throw;
        }
    }

    QByteArray source() const
    {
        QFile file(root + QStringLiteral("/src/main.c"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString root;
};

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would leave only the helper and the test would go on. The caller's semicolon ends the statement.
#define REQUIRE_SANDBOX()                                                                              \
    if (!sandboxWorks())                                                                               \
    GTEST_SKIP() << "bubblewrap cannot create user namespaces here; the refusal has its own test"

TEST_F(DraftSandbox, SourcesAreReadOnlyAndOnlyTheScratchFolderIsWritable)
{
    REQUIRE_SANDBOX();
    struct Case {
        const char* name;
        QString command;
        bool succeeds;
    };
    // "scratch" writes through TMPDIR and reads through HOME, so it passes only if both name the
    // same folder. "wholeDisk" joins two listings with ||, so its failure means that neither
    // folder could be listed.
    const QList<Case> cases{
        {"readSource", QStringLiteral("cat src/main.c"), true},
        {"writeSource", QStringLiteral("echo broken > src/main.c"), false},
        {"newSourceFile", QStringLiteral("echo x > src/other.c"), false},
        {"scratch", QStringLiteral("echo hi > \"$TMPDIR/x\" && cat \"$HOME/x\""), true},
        {"userHome", QStringLiteral("ls /root"), false},
        {"wholeDisk", QStringLiteral("ls /var/lib || ls /home"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.command).status == 0, c.succeeds);
    }
    // Checked from outside the sandbox, because a nonzero status alone does not prove that the
    // disk stayed unchanged.
    EXPECT_EQ(source(), "int main(void) { return 0; }\n");
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/src/other.c")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/.tamsel-tmp/x")));
}

TEST_F(DraftSandbox, CommandsSeeOnlyTheirSevenVariables)
{
    REQUIRE_SANDBOX();
    // A child process inherits this environment by default, so the probe shows whether it is
    // replaced. It is unset before the first ASSERT, which would return early and leave it set.
    qputenv("TAMSEL_SECRET_PROBE", "leaked");
    const ProjectResult result = run(QStringLiteral("env"));
    qunsetenv("TAMSEL_SECRET_PROBE");
    ASSERT_EQ(result.status, 0) << qPrintable(result.output);
    const QString scratch = root + QStringLiteral("/.tamsel-tmp");
    // Whole lines are compared, so a PATH with one extra entry would not match.
    for (const QString& line : {QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"),
                                QStringLiteral("HOME=") + scratch, QStringLiteral("TMPDIR=") + scratch,
                                QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("PYTHONDONTWRITEBYTECODE=1"),
                                QStringLiteral("SWIFTPM_MODULECACHE_OVERRIDE=") + scratch, QStringLiteral("CI=1")})
        EXPECT_TRUE(result.output.split(u'\n').contains(line)) << qPrintable(line);
    EXPECT_FALSE(result.output.contains(QStringLiteral("TAMSEL_SECRET_PROBE")));
}

TEST_F(DraftSandbox, NoNetworkAndNoSignalsToProcessesOutside)
{
    REQUIRE_SANDBOX();
    QTcpServer server;
    // The server must really listen, or a refused connection would look like isolation. No port is
    // given, so the system picks a free one.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const ProjectResult connect = run(QStringLiteral("zmodload zsh/net/tcp && ztcp 127.0.0.1 %1").arg(server.serverPort()));
    EXPECT_NE(connect.status, 0) << qPrintable(connect.output);
    // QTcpServer accepts connections from the event loop; without this pass the next check would
    // hold even if the command had connected.
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());

    // The target is the test process itself, so a signal that got through would end the whole run.
    const ProjectResult kill = run(QStringLiteral("kill -TERM %1").arg(::getpid()));
    EXPECT_NE(kill.status, 0);
    // Numeric names in /proc are processes. The limit of 4 leaves room for the shell, ls and grep
    // plus one more.
    const ProjectResult processes = run(QStringLiteral("ls /proc | grep -c '^[0-9]'"));
    EXPECT_LE(processes.output.trimmed().toInt(), 4) << qPrintable(processes.output);
}

// Searches the argument list of each process visible in /proc. A process that exits during the
// scan can no longer be opened and is passed over.
bool processRunning(const QByteArray& marker)
{
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile file(it.next() + QStringLiteral("/cmdline"));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(marker))
            return true;
    }
    return false;
}

TEST_F(DraftSandbox, AHungCommandTimesOutAndLeavesNoProcess)
{
    REQUIRE_SANDBOX();
    const QByteArray marker = "hung-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // A duration of this run's own, so another run of this test cannot be mistaken for it.
    const QByteArray seconds = QByteArray::number(QRandomGenerator::global()->bounded(100000, 999999));
    // /proc separates arguments with a zero byte, not a space. The background sleep does not carry
    // the marker, so it needs this search text of its own.
    const QByteArray background = QByteArray("sleep") + '\0' + seconds;
    // The second sleep holds the shell well past the one-second limit, so echo is not reached; it
    // is there to put the marker into the command text.
    const QString command = QStringLiteral("sleep %1 & sleep 318; echo %2")
                                .arg(QString::fromLatin1(seconds), QString::fromLatin1(marker));
    try {
        run(command, 1);
        ADD_FAILURE() << "the command was not stopped";
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("命令执行超时。"));
    }
    // Killed processes may take a moment to vanish, so the test polls for up to 3 seconds and
    // keeps events flowing meanwhile.
    QElapsedTimer timer;
    timer.start();
    while ((processRunning(marker) || processRunning(background)) && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(processRunning(marker));
    EXPECT_FALSE(processRunning(background));
}

TEST_F(DraftSandbox, WithoutTheSandboxTheCommandNeverRuns)
{
    // A stand-in that fails as bubblewrap does without user namespaces.
    const QString fake = QDir(m_dir.path()).filePath(QStringLiteral("bwrap"));
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n");
    // Linux refuses to execute a file that is still open for writing, so the script is closed
    // before it is used.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    draftsandbox::setExecutable(fake);
    // The marker lies beside the fake program, where an unconfined touch could create it; its
    // absence shows that there was no fallback to a plain shell.
    const QString marker = QDir(m_dir.path()).filePath(QStringLiteral("ran"));
    try {
        run(QStringLiteral("touch ") + marker);
        ADD_FAILURE() << "the command was run";
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), draftsandbox::unavailableText());
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

}  // namespace
