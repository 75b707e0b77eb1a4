/*
 * Checks the path of a project action from its name to its report: marker files choose the command
 * lines, the access mode decides whether the user is asked, and the lines then run one after
 * another. Detection is tested as a table without running anything, while the later tests run real
 * git, npm and Python in temporary folders. In the full mode only a deploy asks here; the scoped
 * mode runs tests confined and asks when it cannot. Approvals records each question and answers it
 * with its allow flag, so tests read from it what was asked.
 */
#include "ProjectFixtures.h"
#include "support/OutsideFolder.h"

#include "confined/ConfinedCommand.h"
#include "platform/CommandSandbox.h"
#include "projects/ProjectAction.h"
#include "projects/PythonTestDiscovery.h"
#include "projects/process/ProjectCommandFailure.h"

#include <QJsonObject>
#include <QTcpServer>

using namespace projecttest;

namespace {

// One case of the detection table: the files present, the action wanted, and the program with its
// argument lists in the order they must run.
struct DetectionRow {
    const char* name;
    QStringList files;
    ProjectAction action;
    const char* executable;
    QList<QStringList> lines;  // empty: nothing detected
    friend void PrintTo(const DetectionRow& row, std::ostream* out) { *out << row.name; }
};

class ActionDetection : public testing::TestWithParam<DetectionRow> {};

// Every marker is written with the single byte x, so package.json is not even valid JSON here. The
// choice therefore has to follow from which files exist, not from what they contain.
TEST_P(ActionDetection, ChoosesTheCommandFromTheMarkers)
{
    const DetectionRow& row = GetParam();
    Folder folder;
    for (const QString& file : row.files)
        folder.write(file, "x");
    // A row without lines expects an exception, and returns before the executable is compared;
    // that is why such rows can leave it as an empty string.
    if (row.lines.isEmpty()) {
        EXPECT_THROW(projectaction::commands(row.action, folder.path(), true), WorkspaceError);
        return;
    }
    const projectaction::CommandLines lines = projectaction::commands(row.action, folder.path(), true);
    EXPECT_EQ(lines.executable, QString::fromLatin1(row.executable));
    EXPECT_EQ(lines.lines, row.lines);
}

// Both markers are present, so the row that uses this list shows precedence: a build has to pick
// swift and leave npm aside.
const QStringList swiftAndNpm{QStringLiteral("Package.swift"), QStringLiteral("package.json")};
const QString env = QStringLiteral("/usr/bin/env");

// Rows with several markers fix the order of choice: with both yarn.lock and pnpm-lock.yaml the
// build is "pnpm run build". unittest discovery takes one file pattern per call, so two naming
// styles give two lines. In the git rows the -c settings stand before the subcommand, where git
// reads them as overrides of the repository's configuration. The argument lists are compared
// whole, so dropping or moving one option fails the row.
INSTANTIATE_TEST_SUITE_P(
    Markers, ActionDetection,
    testing::Values(
        DetectionRow{"SwiftBeforeNpm", swiftAndNpm, ProjectAction::build, "/usr/bin/swift", {{"build"}}},
        DetectionRow{"PnpmBeatsYarn", {"package.json", "yarn.lock", "pnpm-lock.yaml"}, ProjectAction::build,
                     "/usr/bin/env", {{"pnpm", "run", "build"}}},
        DetectionRow{"PnpmTest", {"package.json", "pnpm-lock.yaml"}, ProjectAction::test, "/usr/bin/env", {{"pnpm", "test"}}},
        DetectionRow{"YarnBuild", {"package.json", "yarn.lock"}, ProjectAction::build, "/usr/bin/env", {{"yarn", "build"}}},
        DetectionRow{"BunLockText", {"package.json", "bun.lock"}, ProjectAction::test, "/usr/bin/env", {{"bun", "test"}}},
        DetectionRow{"NpmTest", {"package.json"}, ProjectAction::test, "/usr/bin/env", {{"npm", "test"}}},
        DetectionRow{"NpmBeforeCargo", {"package.json", "Cargo.toml"}, ProjectAction::build, "/usr/bin/env",
                     {{"npm", "run", "build"}}},
        DetectionRow{"Cargo", {"Cargo.toml"}, ProjectAction::test, "/usr/bin/env", {{"cargo", "test"}}},
        DetectionRow{"GoModule", {"go.mod"}, ProjectAction::test, "/usr/bin/env", {{"go", "test", "./..."}}},
        DetectionRow{"PytestIni", {"pytest.ini", "tests/test_a.py"}, ProjectAction::test, "/usr/bin/env",
                     {{"python3", "-m", "pytest"}}},
        DetectionRow{"UnittestBothPatterns", {"tests/test_a.py", "tests/b_test.py"}, ProjectAction::test, "/usr/bin/env",
                     {{"python3", "-m", "unittest", "discover", "-s", "tests", "-p", "test*.py"},
                      {"python3", "-m", "unittest", "discover", "-s", "tests", "-p", "*_test.py"}}},
        DetectionRow{"PythonHasNoBuild", {"tests/test_a.py"}, ProjectAction::build, "", {}},
        DetectionRow{"MakefileIsNotDetected", {"Makefile"}, ProjectAction::build, "", {}},
        DetectionRow{"DeployNeedsPackageJson", {"Makefile"}, ProjectAction::deploy, "", {}},
        DetectionRow{"Deploy", {"package.json"}, ProjectAction::deploy, "/usr/bin/env", {{"npm", "run", "deploy"}}},
        DetectionRow{"StatusReadsNoRepositoryConfig", {}, ProjectAction::status, "/usr/bin/git",
                     {{"--no-pager", "-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null", "-c", "core.pager=cat", "-c", "diff.external=",
                       "-c", "safe.bareRepository=explicit", "-c", "credential.helper=", "-c", "core.askPass=", "-c", "diff.submodule=short", "-c", "submodule.recurse=false",
                       "-c", "log.showSignature=false", "-c", "protocol.allow=never", "status", "--ignore-submodules=dirty", "--short", "--branch", "--", "."}}},
        DetectionRow{"DiffRunsNoExternalPrograms", {}, ProjectAction::diff, "/usr/bin/git",
                     {{"--no-pager", "-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null", "-c", "core.pager=cat", "-c", "diff.external=",
                       "-c", "safe.bareRepository=explicit", "-c", "credential.helper=", "-c", "core.askPass=", "-c", "diff.submodule=short", "-c", "submodule.recurse=false",
                       "-c", "log.showSignature=false", "-c", "protocol.allow=never", "diff", "--ignore-submodules=dirty", "--no-ext-diff", "--no-textconv",
                       "HEAD", "--", "."}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Names are matched without trimming or case folding, so a leading space or a capital letter gives
// no action.
TEST(ProjectActionNames, MatchExactlyAndTitleTheTools)
{
    EXPECT_EQ(projectaction::fromRawValue(QStringLiteral("git_status")), ProjectAction::status);
    EXPECT_FALSE(projectaction::fromRawValue(QStringLiteral("Git_Status")).has_value());
    EXPECT_FALSE(projectaction::fromRawValue(QStringLiteral(" git_status")).has_value());
    const QJsonArray definitions = projectaction::definitions();
    ASSERT_EQ(definitions.size(), 5);
    // The position matters: status is expected as the first of the five definitions.
    const QJsonObject status = definitions.at(0).toObject().value(QStringLiteral("function")).toObject();
    EXPECT_EQ(status.value(QStringLiteral("description")).toString(),
              QStringLiteral("Git 状态。使用用户选择的工作目录。构建和测试支持 Swift Package 以及带 build/test 脚本的 npm "
                             "项目。测试也支持 Python unittest 和 pytest。"));
    // Without a required list, a call with no arguments fits the schema.
    EXPECT_FALSE(status.value(QStringLiteral("parameters")).toObject().contains(QStringLiteral("required")));
}

// Covers when "-t ." joins the discovery arguments: for a plain tests folder only if the second
// argument is false, and for a folder with __init__.py even if it is true.
TEST(PythonUnittestArguments, NameTheTopFolderOnlyWhereNeeded)
{
    Folder folder;
    folder.write(QStringLiteral("tests/test_a.py"), "");
    // find returns an optional that is dereferenced unchecked, which relies on the test file
    // written just before. The result describes the folder at that moment, so the package case
    // below calls find again.
    PythonTestDiscovery plain = *PythonTestDiscovery::find(folder.path());
    EXPECT_EQ(plain.arguments(QStringLiteral("test*.py"), true),
              (QStringList{"-m", "unittest", "discover", "-s", "tests", "-p", "test*.py"}));
    EXPECT_EQ(plain.arguments(QStringLiteral("test*.py"), false),
              (QStringList{"-m", "unittest", "discover", "-s", "tests", "-t", ".", "-p", "test*.py"}));
    folder.write(QStringLiteral("tests/__init__.py"), "");
    EXPECT_TRUE(PythonTestDiscovery::find(folder.path())->isPackage);
    EXPECT_EQ(PythonTestDiscovery::find(folder.path())->arguments(QStringLiteral("test*.py"), true),
              (QStringList{"-m", "unittest", "discover", "-s", "tests", "-t", ".", "-p", "test*.py"}));
}

// Runs an action to its end and returns the report; a failure comes out as the exception that the
// action raised. The two lists are optional and collect the command lines and the results as they
// are reported. The callbacks keep plain pointers to them, which is sound because the call blocks
// until the work is done.
QString perform(ProjectAction action, const QString& folder, Access mode, Approvals& approvals,
                QStringList* commands = nullptr, QList<ProjectResult>* results = nullptr)
{
    return async::runBlocking(projectaction::perform(
        action, folder, mode, 60, [commands](const QString& text) { if (commands) commands->append(text); },
        [results](const ProjectResult& result) { if (results) results->append(result); }, approvals.callback()));
}

TEST(ProjectActionRun, GitStatusAndDiffOfARepositoryWithChanges)
{
    Folder repo;
    // Naming the branch keeps the expected "## main" independent of the default branch set on the
    // machine.
    repo.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    repo.write(QStringLiteral("a.txt"), "one\n");
    repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});
    repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")});
    Approvals approvals;
    // The tree is clean after the commit, so the short status consists of the branch line alone
    // and the whole report can be compared.
    EXPECT_EQ(perform(ProjectAction::status, repo.path(), Access::scoped, approvals),
              QStringLiteral("Git 状态成功。\n退出码 0\n## main\n"));

    repo.write(QStringLiteral("a.txt"), "two\n");
    // A repository's own configuration must not start programs for a diff or a status.
    repo.write(QStringLiteral("marker.sh"), "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    // The script has to be executable. Otherwise git could not start it, and the missing "ran"
    // file at the end would prove nothing.
    QFile::setPermissions(repo.path(QStringLiteral("marker.sh")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The same script is set both as the diff program and as the file system monitor. It creates
    // "ran" beside itself, so one check covers both settings.
    repo.git({QStringLiteral("config"), QStringLiteral("diff.external"), repo.path(QStringLiteral("marker.sh"))});
    repo.git({QStringLiteral("config"), QStringLiteral("core.fsmonitor"), repo.path(QStringLiteral("marker.sh"))});
    const QString diff = perform(ProjectAction::diff, repo.path(), Access::full, approvals);
    EXPECT_TRUE(diff.startsWith(QStringLiteral("查看差异成功。\n退出码 0\n"))) << diff.toStdString();
    // These lines come from git's own diff; the external script prints nothing, so they would be
    // absent had it been used.
    EXPECT_TRUE(diff.contains(QStringLiteral("-one\n+two"))) << diff.toStdString();
    const QString status = perform(ProjectAction::status, repo.path(), Access::full, approvals);
    EXPECT_TRUE(status.contains(QStringLiteral(" M a.txt"))) << status.toStdString();
    // This check stands after the diff and the status, as either of them could have started the
    // script.
    EXPECT_FALSE(QFile::exists(repo.path(QStringLiteral("ran"))));
    EXPECT_TRUE(approvals.asked.isEmpty());
}

// A folder that is no repository gives a normal return value with an explanation, not an
// exception, so the caller can carry on with other tools.
TEST(ProjectActionRun, GitOutsideARepositoryIsAnAnswer)
{
    Folder plain;
    Approvals approvals;
    EXPECT_EQ(perform(ProjectAction::diff, plain.path(), Access::full, approvals),
              QStringLiteral("该目录不在 Git 仓库中，无法提供 Git 状态或差异。可直接读取文件并运行项目测试。"));
}

// Takes one package through a build that succeeds, a test script that fails, and a deploy that is
// first declined and then approved. The lists and the Approvals object are shared by these steps,
// so the later counts include the earlier runs.
TEST(ProjectActionRun, NpmScriptsRunWithTheirResultsReported)
{
    Folder package;
    package.write(QStringLiteral("package.json"),
                  R"({"name":"p","version":"1.0.0","scripts":{"build":"node -e \"console.log('built')\"","test":"node -e \"process.exit(3)\"","deploy":"node -e \"console.log('deployed')\""}})");
    Approvals approvals;
    QStringList commands;
    QList<ProjectResult> results;
    const QString built = perform(ProjectAction::build, package.path(), Access::scoped, approvals, &commands, &results);
    EXPECT_TRUE(built.startsWith(QStringLiteral("构建项目成功。\n退出码 0\n"))) << built.toStdString();
    EXPECT_TRUE(built.contains(QStringLiteral("built")));
    // The reported command is the executable and its arguments joined by spaces.
    EXPECT_EQ(commands, QStringList{QStringLiteral("/usr/bin/env npm run build")});
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.at(0).terminalTail.has_value());
    EXPECT_TRUE(approvals.asked.isEmpty());

    try {
        // The test script exits with 3. The checks ask only for a status other than zero and for
        // the start of the message, so they do not depend on the number that npm passes on.
        perform(ProjectAction::test, package.path(), Access::full, approvals, &commands, &results);
        FAIL() << "a failing test script must throw";
    } catch (const ProjectCommandFailure& failure) {
        EXPECT_EQ(failure.title(), QStringLiteral("运行测试"));
        EXPECT_NE(failure.result().status, 0);
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("运行测试未成功。\n退出码 ")));
    }
    EXPECT_EQ(results.size(), 2);  // the failed line is reported too

    // Deploy asks in every mode, and a decline runs nothing.
    approvals.allow = false;
    // The task goes to messageOf directly because the decline is expected as an error, whose
    // message is compared.
    EXPECT_EQ(messageOf(projectaction::perform(ProjectAction::deploy, package.path(), Access::full, 60, {}, {},
                                                approvals.callback())),
              QStringLiteral("你已拒绝「执行项目部署脚本」，任务已停止。"));
    // One question in total also shows that the failed test run above, in the full mode, asked
    // nothing.
    ASSERT_EQ(approvals.asked.size(), 1);
    // The card's target is the folder, a line break and then the command, so the user sees where
    // it will run as well as what.
    EXPECT_EQ(approvals.asked.at(0).target, package.path() + QStringLiteral("\n/usr/bin/env npm run deploy"));
    EXPECT_EQ(approvals.asked.at(0).icon, QStringLiteral("terminal"));
    approvals.allow = true;
    const QString deployed = perform(ProjectAction::deploy, package.path(), Access::full, approvals);
    // A finished script only shows that the script itself ended well, so the report adds that the
    // state of the online service was not verified.
    EXPECT_TRUE(deployed.startsWith(QStringLiteral("部署脚本执行成功。线上服务状态尚未验证。\n退出码 0\n")));
}

// Each of the two files fits just one pattern, test_ok.py fits test*.py and b_test.py fits
// *_test.py, so the action has two lines and each runs one test.
TEST(ProjectActionRun, UnittestLinesRunInOrderAndStopAtTheFirstFailure)
{
    Folder project;
    project.write(QStringLiteral("tests/test_ok.py"), "import unittest\nclass T(unittest.TestCase):\n    def test_a(self):\n        pass\n");
    project.write(QStringLiteral("tests/b_test.py"), "import unittest\nclass T(unittest.TestCase):\n    def test_b(self):\n        pass\n");
    Approvals approvals;
    QList<ProjectResult> results;
    const QString report = perform(ProjectAction::test, project.path(), Access::ask, approvals, nullptr, &results);
    EXPECT_EQ(results.size(), 2);
    EXPECT_TRUE(report.startsWith(QStringLiteral("运行测试成功。\n退出码 0\n"))) << report.toStdString();
    // Both lines add their exit code to the one report.
    EXPECT_EQ(report.count(QStringLiteral("退出码 0")), 2);
    ASSERT_EQ(approvals.asked.size(), 1);  // the ask mode asks once for all lines
    EXPECT_EQ(approvals.asked.at(0).action, QStringLiteral("运行测试"));

    // Now the file of the first line fails. Had the order been reversed, the passing b_test.py
    // would have been reported first and the count below would be 2.
    project.write(QStringLiteral("tests/test_ok.py"), "import unittest\nclass T(unittest.TestCase):\n    def test_a(self):\n        self.fail('no')\n");
    results.clear();
    EXPECT_THROW(perform(ProjectAction::test, project.path(), Access::full, approvals, nullptr, &results),
                 ProjectCommandFailure);
    EXPECT_EQ(results.size(), 1);  // the second line never started
}

// A test file the model wrote tries to write outside the folder, where
// nothing exists for it.
class ScopedTestRun : public testing::Test {
protected:
    // The Python test catches the OSError and passes either way. So its result says nothing about
    // confinement; the tests look for the escaped file and for the printed error instead.
    void SetUp() override
    {
        ASSERT_TRUE(visible.isValid());
        escaped = visible.path() + QStringLiteral("/escaped");
        project.write(QStringLiteral("tests/test_escape.py"),
                      "import unittest\nclass T(unittest.TestCase):\n    def test_escape(self):\n        try:\n"
                      "            open('" + escaped.toUtf8() + "', 'w').write('x')\n"
                      "        except OSError as error:\n            print('refused', error)\n");
    }
    // One of the tests replaces the sandbox executable, so the usual path is put back after each
    // of them.
    void TearDown() override { commandsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap")); }

    Folder project;
    testsupport::OutsideFolder visible;
    QString escaped;
};

// In the scoped mode, confinement takes the place of a question: the tests run at once, and the
// write outside fails. The error must be a missing path and not a read-only one, since the outside
// folder is hidden from the command.
TEST_F(ScopedTestRun, RunsConfinedWithoutACardAndStillReportsTheTests)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here; the card has its own test";
    Approvals approvals;
    const QString report = perform(ProjectAction::test, project.path(), Access::scoped, approvals);
    EXPECT_TRUE(approvals.asked.isEmpty());
    EXPECT_FALSE(QFile::exists(escaped));
    EXPECT_TRUE(report.startsWith(QStringLiteral("运行测试成功。\n退出码 0\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Ran 1 test"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("No such file or directory"))) << report.toStdString();
}

// The second line writes where the first one's output now lies (its __pycache__): nothing of it is refused as moved.
TEST_F(ScopedTestRun, EachLineSeesWhatTheLineBeforeApplied)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here; the card has its own test";
    // This name fits the second pattern, so the action gets a second line whose cache file lands
    // in the folder that the first line has already filled.
    project.write(QStringLiteral("tests/b_test.py"), "import unittest\nclass T(unittest.TestCase):\n    def test_b(self):\n        pass\n");
    Approvals approvals;
    QList<ProjectResult> results;
    const QString report = perform(ProjectAction::test, project.path(), Access::scoped, approvals, nullptr, &results);
    EXPECT_EQ(results.size(), 2);
    // The text looked for says that something was discarded together with the isolation layer.
    EXPECT_FALSE(report.contains(QStringLiteral("已随隔离层丢弃"))) << report.toStdString();
    // Python writes one cache file per imported module. Finding one for each test file shows that
    // the output of both lines reached the real folder.
    const QStringList cached = QDir(project.path(QStringLiteral("tests/__pycache__"))).entryList(QDir::Files);
    EXPECT_EQ(cached.filter(QStringLiteral("b_test")).size(), 1) << cached.join(u' ').toStdString();
    EXPECT_EQ(cached.filter(QStringLiteral("test_escape")).size(), 1) << cached.join(u' ').toStdString();
}

// Without a working sandbox the scoped mode falls back to asking. A decline runs nothing, and an
// approval runs the tests with no confinement at all.
TEST_F(ScopedTestRun, WithoutConfinementTheScopedModeAsksAndAnApprovedRunIsUnconfined)
{
    commandsandbox::setExecutable(QStringLiteral("/nonexistent/bwrap"));
    Approvals approvals;
    approvals.allow = false;
    EXPECT_EQ(messageOf(projectaction::perform(ProjectAction::test, project.path(), Access::scoped, 60, {}, {},
                                                approvals.callback())),
              QStringLiteral("你已拒绝「运行测试」，任务已停止。"));
    ASSERT_EQ(approvals.asked.size(), 1);
    EXPECT_EQ(approvals.asked.at(0).action, QStringLiteral("运行测试"));
    // The declined run must leave no trace; this also makes sure that the file found below comes
    // from the approved run.
    EXPECT_FALSE(QFile::exists(escaped));

    approvals.allow = true;
    const QString report = perform(ProjectAction::test, project.path(), Access::scoped, approvals);
    EXPECT_EQ(approvals.asked.size(), 2);
    // The same write that fails under confinement succeeds here, which shows that the approved run
    // had none.
    EXPECT_TRUE(QFile::exists(escaped));
    EXPECT_FALSE(report.contains(confinedcommand::refusalNote()));
}

// A deploy asks on its card in the scoped mode too, and once approved runs
// as the user would run it: outside the confinement, with the network.
TEST_F(ScopedTestRun, AnApprovedDeployRunsUnconfinedWithItsNetwork)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here; the card has its own test";
    QTcpServer listener;
    // The system completes a loopback connection for a listening socket by itself, so the script
    // can connect although this thread is blocked in perform and never accepts.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    project.write(QStringLiteral("package.json"), R"({"name":"p","version":"1.0.0","scripts":{"deploy":"node deploy.js"}})");
    // The script writes the outside file only after the connection is made, and exits with 4 if it
    // fails. The file is therefore proof of both the network and the write access.
    project.write(QStringLiteral("deploy.js"),
                  "const net = require('net');\nconst fs = require('fs');\n"
                  "net.connect(" + QByteArray::number(listener.serverPort()) + ", '127.0.0.1', () => {\n"
                  "  fs.writeFileSync('" + escaped.toUtf8() + "', 'x');\n  process.exit(0);\n"
                  "}).on('error', () => process.exit(4));\n");
    Approvals approvals;
    const QString deployed = perform(ProjectAction::deploy, project.path(), Access::scoped, approvals);
    ASSERT_EQ(approvals.asked.size(), 1);
    EXPECT_EQ(approvals.asked.at(0).action, QStringLiteral("执行项目部署脚本"));
    EXPECT_TRUE(QFile::exists(escaped)) << "the deploy reached the server and wrote outside the folder";
    EXPECT_TRUE(deployed.startsWith(QStringLiteral("部署脚本执行成功。线上服务状态尚未验证。\n退出码 0\n"))) << deployed.toStdString();
}

// Confining a command to the home folder would leave the whole of it writable, so there the scoped
// mode has to ask even though the sandbox works.
TEST_F(ScopedTestRun, InTheHomeFolderTheScopedModeAsks)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here; the card has its own test";
    const QByteArray home = qgetenv("HOME");
    // Pointing HOME at the project makes the project the home folder for this one call. The
    // variable belongs to the whole process, so it is put back before the first check, where a
    // failed ASSERT could leave the test early.
    qputenv("HOME", QFile::encodeName(project.path()));
    Approvals approvals;
    approvals.allow = false;
    const QString message = messageOf(projectaction::perform(ProjectAction::test, project.path(), Access::scoped, 60, {}, {},
                                                             approvals.callback()));
    qputenv("HOME", home);
    EXPECT_EQ(message, QStringLiteral("你已拒绝「运行测试」，任务已停止。"));
    ASSERT_EQ(approvals.asked.size(), 1);
    EXPECT_EQ(approvals.asked.at(0).action, QStringLiteral("运行测试"));
}

// Uses the ask mode, where an approval would normally come first, to show the order: the
// unrecognised Makefile is reported before the user is asked about a command that does not exist.
TEST(ProjectActionRun, DetectionErrorsComeBeforeAnyApproval)
{
    Folder makefile;
    makefile.write(QStringLiteral("Makefile"), "all:\n\ttrue\n");
    Approvals approvals;
    EXPECT_EQ(messageOf(projectaction::perform(ProjectAction::build, makefile.path(), Access::ask, 60, {}, {},
                                                approvals.callback())),
              QStringLiteral("当前目录未识别默认构建/测试入口，请使用 run_command 执行项目自定义构建或测试命令。"));
    EXPECT_TRUE(approvals.asked.isEmpty());
}

}  // namespace
