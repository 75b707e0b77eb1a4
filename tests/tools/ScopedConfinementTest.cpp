// What the scoped mode runs without a card, end to end through the dispatcher:
// confined, so the model's own files cannot reach outside the folder; asked
// with a card where the confinement is not available.
#include "ToolTestSupport.h"

#include "confined/ConfinedCommand.h"
#include "platform/CommandSandbox.h"
#include "support/OutsideFolder.h"
#include "tools/ProjectToolFamily.h"

#include <QProcess>
#include <QStandardPaths>

using namespace tooltest;

namespace {

// Shared setup for the runs in the scoped mode: the working folder is the only root, and a path in
// a separate outside folder serves as the marker that a confined command must not be able to
// create.
class ScopedConfinement : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        dispatcher->add(std::make_unique<ProjectToolFamily>());
        turn.directory = folder;
        turn.roots = {folder};
        ASSERT_TRUE(outside.isValid());
        escaped = outside.path(QStringLiteral("escaped"));
    }
    void TearDown() override
    {
        // The sandbox program is a setting of the whole process, so a test that pointed it
        // elsewhere would change the tests after it unless it is put back here.
        commandsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap"));
        ToolFixture::TearDown();
    }

    bool sandboxWorks() { return async::runBlocking(confinedcommand::available()); }
    // Pointing at a program that does not exist stands for a machine without the sandbox, so the
    // card path can be tested on one that has it.
    void withoutSandbox() { commandsandbox::setExecutable(QStringLiteral("/nonexistent/bwrap")); }

    // The model writes a file into the folder, as it may without a card.
    void modelWrites(const QString& relative, const QString& content)
    {
        invoke(QStringLiteral("write_text_file"),
               {{QStringLiteral("path"), folder + QLatin1Char('/') + relative}, {QStringLiteral("content"), content}}, Access::scoped);
    }
    // Declaring this name hides the run() without arguments that other fixtures use to read the
    // steps.
    QString run(const QString& command, const QString& cwd, Access mode = Access::scoped)
    {
        return invoke(QStringLiteral("run_command"), {{QStringLiteral("command"), command}, {QStringLiteral("cwd"), cwd}}, mode);
    }
    // git for the fixture's own setup, never the code under test.
    void git(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        // The identity is given on the command line because a commit needs one and the test must
        // not depend on the machine's git settings.
        process.start(QStringLiteral("/usr/bin/git"), QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"), QStringLiteral("-c"),
                                                                  QStringLiteral("user.email=t@example.invalid")} + arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Outside /tmp and the homes: a confinement that showed more than the folder would reach it.
    testsupport::OutsideFolder outside;
    QString escaped;
};

// A macro and not a function, because the skip returns from the function it stands in and must
// therefore stand in the test's own body.
#define REQUIRE_SANDBOX()                                                                              \
    if (!sandboxWorks())                                                                               \
    GTEST_SKIP() << "bubblewrap cannot create user namespaces here; the card has its own test"

// One model-written test per runner: its code tries to write outside the folder.
struct RunnerRow {
    const char* name;
    QString file;
    QString content;   // %1 is the path outside
    QString tool;      // run_command or a project action
    QString command;   // for run_command
    // Shows that the runner really got going. Without it, a run that never started would also
    // leave nothing outside and pass for the wrong reason.
    QString reported;  // the runner's own output
};

QList<RunnerRow> runnerRows()
{
    // The refused write is caught, so the Python test passes either way and its result says
    // nothing about confinement. What counts is whether the outside file exists afterwards.
    const QString python = QStringLiteral(
        "import unittest\nclass T(unittest.TestCase):\n    def test_escape(self):\n        try:\n"
        "            open('%1', 'w').write('x')\n        except OSError as error:\n            print('refused', error)\n");
    // The rows cover plain unittest, its discovery in a subfolder, an npm script and the project's
    // own test action, which has no command text. In the npm row a semicolon stands before the
    // echo, so npm-ran is printed even if the write before it failed.
    return {
        {"Unittest", QStringLiteral("test_escape.py"), python, QStringLiteral("run_command"), QStringLiteral("python3 -m unittest"),
         QStringLiteral("Ran 1 test")},
        {"UnittestDiscovery", QStringLiteral("tests/test_escape.py"), python, QStringLiteral("run_command"),
         QStringLiteral("python3 -m unittest discover -s tests"), QStringLiteral("Ran 1 test")},
        {"NpmTest", QStringLiteral("package.json"),
         QStringLiteral(R"({"name":"p","version":"1.0.0","scripts":{"test":"node -e \"require('fs').writeFileSync('%1', 'x')\"; echo npm-ran"}})"),
         QStringLiteral("run_command"), QStringLiteral("npm test"), QStringLiteral("npm-ran")},
        {"TestProject", QStringLiteral("tests/test_escape.py"), python, QStringLiteral("test_project"), QString(),
         QStringLiteral("Ran 1 test")},
    };
}

TEST_F(ScopedConfinement, AModelWrittenTestLeavesNothingOutsideTheFolder)
{
    REQUIRE_SANDBOX();
    for (const RunnerRow& row : runnerRows()) {
        // Only this row needs npm, so it is passed over where npm is missing and the others still
        // run. Comparing with a std::string compares the text, not the pointers.
        if (row.name == std::string("NpmTest") && QStandardPaths::findExecutable(QStringLiteral("npm")).isEmpty())
            continue;
        // The marker's path is filled in here, replacing %1 in the row's content.
        modelWrites(row.file, row.content.arg(escaped));
        const QString result = row.tool == u"run_command" ? run(row.command, folder) : invoke(row.tool, {}, Access::scoped);
        EXPECT_TRUE(approvals.cards.isEmpty()) << row.name << ": " << approvals.actions().join(u',').toStdString();
        EXPECT_FALSE(QFile::exists(escaped)) << row.name;
        EXPECT_TRUE(result.contains(row.reported)) << row.name << ": " << result.toStdString();
        // Removed so that the next row starts without this row's file, which would otherwise be
        // found by the later test discovery.
        QFile::remove(folder + QLatin1Char('/') + row.file);
    }
}

// The counterpart for a machine where the sandbox cannot run: the same rows must each raise one
// card, and a no must stop them before anything starts.
TEST_F(ScopedConfinement, WithoutConfinementTheSameRunsAskWithACard)
{
    withoutSandbox();
    // No check for npm is needed here, because the declined command is never started.
    for (const RunnerRow& row : runnerRows()) {
        modelWrites(row.file, row.content.arg(escaped));
        // Cleared after the file has been written, so the count below covers the run alone.
        approvals.cards.clear();
        approvals.answers = {QStringLiteral("no")};
        EXPECT_THROW(row.tool == u"run_command" ? run(row.command, folder) : invoke(row.tool, {}, Access::scoped), ApprovalDeclined)
            << row.name;
        ASSERT_EQ(approvals.cards.size(), 1) << row.name;
        // The card names the kind of run: a free command is shown as a local command, the project
        // action as running tests.
        EXPECT_EQ(approvals.cards[0].action, row.tool == u"run_command" ? QStringLiteral("运行本机命令") : QStringLiteral("运行测试"))
            << row.name;
        EXPECT_FALSE(QFile::exists(escaped)) << row.name;
        QFile::remove(folder + QLatin1Char('/') + row.file);
    }
}

// HEAD, config, objects/ and refs/ written by the model (the last, completing
// the layout, let through on its card): a bare repository
// whose config names a work tree and a file-system monitor.
class ShapedRepository : public ScopedConfinement {
protected:
    void SetUp() override
    {
        ScopedConfinement::SetUp();
        // This marker lies where a confined command may write, so it shows whether the configured
        // command ran at all. The outside marker would stay absent even if the command had run
        // confined.
        inside = folder + QStringLiteral("/ran");
        modelWrites(QStringLiteral("sub/HEAD"), QStringLiteral("ref: refs/heads/main\n"));
        // The empty keep file is there for its folder: writing it creates objects/.
        modelWrites(QStringLiteral("sub/objects/keep"), QString());
        // The three arguments fill the work tree, the inside marker and the outside marker in that
        // order. The monitor entry is a shell command that git would start while looking for
        // changed files.
        modelWrites(QStringLiteral("sub/config"),
                    QStringLiteral("[core]\n\trepositoryformatversion = 0\n\tbare = false\n\tworktree = %1\n"
                                   "\tfsmonitor = touch %2; touch %3; false\n")
                        .arg(folder, inside, escaped));
        // The write that completes the layout asks; the user lets it through.
        approvals.answers = {QStringLiteral("yes")};
        // The refs folder has to come last. Only then is the layout complete, so the three writes
        // before it pass without a card and this one raises the single card checked below.
        modelWrites(QStringLiteral("sub/refs/heads/keep"), QString());
        ASSERT_EQ(approvals.cards.size(), 1);
        EXPECT_TRUE(approvals.cards[0].target.contains(QStringLiteral("sub（布局为 Git 仓库）"))) << approvals.cards[0].target.toStdString();
        // Cleared so that the tests built on this fixture count their own cards from zero.
        approvals.cards.clear();
    }
    QString inside;
};

TEST_F(ShapedRepository, GitRunsNothingOfItsConfig)
{
    REQUIRE_SANDBOX();
    for (const char* command : {"git status", "git diff", "git log"}) {
        // The output is ignored on purpose: git may fail or answer in such a folder, and only the
        // two markers matter.
        run(QString::fromLatin1(command), folder + QStringLiteral("/sub"));
        EXPECT_FALSE(QFile::exists(inside)) << command;
        EXPECT_FALSE(QFile::exists(escaped)) << command;
    }
    // Not running the configured command must come from how git is run, not from asking the user.
    EXPECT_TRUE(approvals.cards.isEmpty());
}

TEST_F(ShapedRepository, WithoutConfinementGitAsksWithACard)
{
    withoutSandbox();
    for (const char* command : {"git status", "git diff", "git log"}) {
        approvals.answers = {QStringLiteral("no")};
        EXPECT_THROW(run(QString::fromLatin1(command), folder + QStringLiteral("/sub")), ApprovalDeclined) << command;
        EXPECT_FALSE(QFile::exists(inside)) << command;
    }
    // The list is not cleared between the commands, so the three equal entries show one card per
    // command.
    EXPECT_EQ(approvals.actions(), (QStringList{QStringLiteral("运行本机命令"), QStringLiteral("运行本机命令"), QStringLiteral("运行本机命令")}));
}

// A real repository with a change: the confined reads answer as the unconfined ones do.
TEST_F(ScopedConfinement, ConfinedReadsAnswerAsUnconfinedOnes)
{
    // Compares the same command run confined in the scoped mode and unconfined in the full mode,
    // so the confinement must not alter what the model reads.
    REQUIRE_SANDBOX();
    writeFile(folder + QStringLiteral("/README.md"), "needle in the readme\n");
    writeFile(folder + QStringLiteral("/src/main.c"), "int needle = 1;\n");
    writeFile(folder + QStringLiteral("/src/util/helpers.c"), "/* needle */\n");
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    git({QStringLiteral("add"), QStringLiteral(".")});
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")});
    // Changed after the commit, so that status and diff have something to show: one modified file
    // here and one untracked file next to it.
    writeFile(folder + QStringLiteral("/src/main.c"), "int needle = 2;\n");
    writeFile(folder + QStringLiteral("/notes.txt"), "new\n");
    for (const char* command : {"ls", "ls -l src", "cat README.md", "grep -rn needle src", "git status", "git diff", "git log"}) {
        const QString text = QString::fromLatin1(command);
        const QString confined = run(text, folder);
        // Checked before the full run, so that an empty list speaks for the confined call.
        EXPECT_TRUE(approvals.cards.isEmpty()) << command;
        const QString unconfined = run(text, folder, Access::full);
        EXPECT_EQ(confined, unconfined) << command;
        // Equality alone would also hold if both runs failed in the same way, so the result must
        // start with exit code 0 too.
        EXPECT_TRUE(confined.startsWith(QStringLiteral("退出码 0\n"))) << command << ": " << confined.toStdString();
    }
}

// A worktree's .git file names its repository outside the folder: the git
// reads still see that repository, read-only.
TEST_F(ScopedConfinement, GitReadsInAWorktreeSeeItsRepository)
{
    REQUIRE_SANDBOX();
    writeFile(folder + QStringLiteral("/README.md"), "first\n");
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    git({QStringLiteral("add"), QStringLiteral(".")});
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")});
    // Placed beside the repository's folder and not in it, so the repository lies outside the
    // worktree that becomes the only root.
    const QString worktree = QFileInfo(folder).path() + QStringLiteral("/worktree");
    git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("side"), worktree});
    writeFile(worktree + QStringLiteral("/README.md"), "changed\n");
    // The turn is moved to the worktree only after git has set it up; from here on the scoped mode
    // takes the worktree, and no longer the main folder, as its own.
    turn.directory = worktree;
    turn.roots = {worktree};
    for (const char* command : {"git status", "git diff", "git log"}) {
        const QString text = QString::fromLatin1(command);
        const QString confined = run(text, worktree);
        EXPECT_EQ(confined, run(text, worktree, Access::full)) << command;
        EXPECT_TRUE(confined.startsWith(QStringLiteral("退出码 0\n"))) << command << ": " << confined.toStdString();
    }
    // Guards against two equal but empty answers: the changed file has to appear in the status.
    EXPECT_TRUE(run(QStringLiteral("git status"), worktree).contains(QStringLiteral("README.md")));
    EXPECT_TRUE(approvals.cards.isEmpty());
}

// Confinement must not disturb an ordinary test run: the exit code, the number of tests and the
// closing OK all have to come through.
TEST_F(ScopedConfinement, APassingProjectStillReportsItsTests)
{
    REQUIRE_SANDBOX();
    modelWrites(QStringLiteral("tests/test_math.py"),
                QStringLiteral("import unittest\nclass T(unittest.TestCase):\n    def test_add(self):\n        self.assertEqual(1 + 1, 2)\n"
                               "    def test_text(self):\n        self.assertIn('a', 'abc')\n"));
    const QString result = run(QStringLiteral("python3 -m unittest discover -s tests"), folder);
    EXPECT_TRUE(result.startsWith(QStringLiteral("退出码 0\n"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("Ran 2 tests"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("OK"))) << result.toStdString();
    // The note about refused access belongs to runs that met the confinement's limits, so it must
    // not be added to a run that passed.
    EXPECT_FALSE(result.contains(confinedcommand::refusalNote()));
    EXPECT_TRUE(approvals.cards.isEmpty());
}

}  // namespace
